// Checking a notebook by running it in a real python3 kernel (Debian's
// python3-nbclient and python3-ipykernel), repairing a cell through the
// loopback fake service, and installing a module from a local wheel folder.

#ifndef _WIN32

#include "check/check_python.h"
#include "check/notebook_check.h"
#include "check/package_install.h"
#include "check/runner_events.h"
#include "notebook/notebook_json.h"
#include "platform/files.h"
#include "platform/process.h"
#include "support/python_folder.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

using namespace velnarod;
using namespace velnarod::check;
using test::processGone;
using test::PythonFolder;
using test::readWholeFile;
using test::ScopedEnv;
using test::TempDir;
using test::writeWholeFile;

namespace {

// The title takes index 0, so the code cell at position i in the argument is cell i + 1 in the
// notebook and in the report.
std::unique_ptr<notebook::Generator> notebookOf(const std::vector<std::string>& codeCells) {
    auto generator = notebook::NewGenerator();
    generator->AddTitleCell("Check", "");
    for (const std::string& code : codeCells) {
        generator->AddCodeCell(code);
    }
    return generator;
}

struct CheckRun {
    // Starts as a failure, so a run that was never made cannot pass for a good one.
    Result<CheckReport> report = fail("not run");
    std::vector<CheckProgress> progress;  // `cell` is cleared: it points into the run
};

// Blocks until the check is over. The default token can never be stopped, and the time limit
// counts for one cell, not for the whole run.
CheckRun runOn(const std::string& python, const notebook::Notebook& nb, std::stop_token stop = {},
               std::chrono::seconds cellLimit = std::chrono::seconds(120)) {
    CheckRun run;
    CheckRequest request{python, nb, "sk-check-key", cellLimit};
    run.report = runCheck(
        request,
        [&](const CheckProgress& p) {
            run.progress.push_back({p.done, p.total, nullptr});
        },
        stop);
    return run;
}

// A Python folder for the suite, and one notebook whose run is kernel-heavy:
// it is made only for the test that reads it.
class NotebookCheckTest : public ::testing::Test {
protected:
    // Runs once before the suite's tests. The state is static because GoogleTest makes a new
    // fixture object for each test.
    static void SetUpTestSuite() {
        python_ = new PythonFolder();
        // The cells share one kernel, so x from the first is still 2 in the last. In between come
        // a plot, a division by zero and an import that fails.
        generator_ =
            notebookOf(
                {
                    "x = 2\nprint('hi', x)\nx * 3",
                    "import "
                    "matplotlib\nmatplotlib.use('module://matplotlib_inline.backend_inline')\n"
                    "import matplotlib.pyplot as plt\nplt.plot([1, 3, 2])\nplt.show()",
                    "1/0",
                    "import velnarod_no_such_module.sub",
                    "import os\nprint(os.environ.get('OPENAI_API_KEY'), x + 1)",
                })
                .release();
    }
    static void TearDownTestSuite() {
        // Still null when no test asked for the run, and deleting null does nothing.
        delete run_;
        delete generator_;
        delete python_;
    }
    // Runs the notebook on the first call and keeps the result, so later calls read the same run
    // and do not start another kernel.
    static const CheckRun& run() {
        if (run_ == nullptr) {
            run_ = new CheckRun(runOn(python_->interpreter, generator_->GetNotebook()));
        }
        return *run_;
    }
    // Dereferences the result unchecked, so a test must first assert that run().report holds a
    // value.
    static const CheckReport& report() { return *run().report; }

    static PythonFolder* python_;
    static notebook::Generator* generator_;
    static CheckRun* run_;
};

PythonFolder* NotebookCheckTest::python_ = nullptr;
notebook::Generator* NotebookCheckTest::generator_ = nullptr;
CheckRun* NotebookCheckTest::run_ = nullptr;

}  // namespace

TEST_F(NotebookCheckTest, ThePythonFolderIsFoundAndHasWhatTheRunnerNeeds) {
    EXPECT_EQ(findCheckPython(), python_->interpreter);
    const auto missing = missingRunnerModules(python_->interpreter);
    ASSERT_TRUE(missing) << missing.error().text();
    EXPECT_TRUE(missing->empty());

    // A Python without them: the probe names each one it cannot import.
    const std::string bare = python_->dir.file("bare");
    // -I isolates Python from the environment and the user's packages, and -S skips the site
    // module, so installed packages are not on its path. "$@" passes the probe's own arguments on.
    writeWholeFile(bare, "#!/bin/sh\nexec /usr/bin/python3 -I -S \"$@\"\n");
    // A file just written is not executable, and the script has to be started like an interpreter.
    std::filesystem::permissions(bare, std::filesystem::perms::owner_all);
    const auto none = missingRunnerModules(bare);
    ASSERT_TRUE(none) << none.error().text();
    // The full list is expected back, in the same order.
    EXPECT_EQ(*none, kRunnerModules);

    // An interpreter that cannot be started is an error, not a list of missing modules.
    EXPECT_FALSE(missingRunnerModules(python_->dir.file("no-python")));
}

TEST_F(NotebookCheckTest, EveryCellGetsItsStateProgressAndOutputs) {
    ASSERT_TRUE(run().report) << run().report.error().text();
    ASSERT_EQ(report().outcome, Outcome::Finished) << report().failure;
    const auto& cells = report().cells;
    // The title and five code cells.
    ASSERT_EQ(cells.size(), 6u);
    EXPECT_EQ(cells[0].state, CellState::NotRun);  // the title
    EXPECT_EQ(cells[1].state, CellState::Ran);
    EXPECT_EQ(cells[2].state, CellState::Ran);
    EXPECT_EQ(cells[3].state, CellState::Failed);
    EXPECT_EQ(cells[3].errorText(), "ZeroDivisionError: division by zero");
    EXPECT_NE(cells[3].traceback.find("1/0"), std::string::npos) << cells[3].traceback;
    EXPECT_EQ(cells[3].traceback.find('\x1b'), std::string::npos);  // no terminal colours
    EXPECT_EQ(cells[4].errorName, "ModuleNotFoundError");
    // The cell imports a submodule, but only the top-level name is reported, as that is where the
    // import fails.
    EXPECT_EQ(missingModule(cells[4]), "velnarod_no_such_module");
    // A failure does not stop the run: later cells still run.
    EXPECT_EQ(cells[5].state, CellState::Ran);
    // Cells 1, 2 and 5 ran, 3 and 4 failed. The title is in neither count.
    EXPECT_EQ(report().count(CellState::Ran), 3u);
    EXPECT_EQ(report().count(CellState::Failed), 2u);

    // Progress: once at the start, then once per code cell.
    ASSERT_EQ(run().progress.size(), 6u);
    // done goes from 0 to 5 while total stays 5, as the title is not counted.
    for (std::size_t i = 0; i < run().progress.size(); ++i) {
        EXPECT_EQ(run().progress[i].done, i);
        EXPECT_EQ(run().progress[i].total, 5u);
    }

    // What print writes comes first, then the value of the last expression.
    EXPECT_EQ(cells[1].outputKinds, (std::vector<std::string>{"stream", "execute_result"}));
    EXPECT_EQ(cells[2].pngImages().size(), 1u);
    EXPECT_TRUE(cells[2].pngImages()[0].starts_with("iVBORw0KGgo"));  // PNG signature
    // The key is in the kernel's environment.
    ASSERT_EQ(cells[5].outputs.size(), 1u);
    // The 3 is x + 1 with x = 2 from the first cell, which shows that the kernel outlived both
    // failures.
    EXPECT_EQ(cells[5].outputs[0].Text, "sk-check-key 3\n");

    // Works on a copy, so the results and the replaced source below do not reach the notebook the
    // suite shares.
    auto generator = notebookOf({});
    *generator = *generator_;
    applyCheck(*generator, report());
    const auto& saved = generator->GetNotebook().Cells;
    EXPECT_EQ(saved[1].ExecutionCount, 1);
    // Index 0 is the printed stream, so the value 2 * 3 = 6 is at index 1.
    EXPECT_EQ(saved[1].Outputs[1].Data.at("text/plain"), "6");
    EXPECT_EQ(saved[3].Outputs[0].EName, "ZeroDivisionError");

    TempDir tmp;
    const std::string path = tmp.file("checked.ipynb");
    ASSERT_TRUE(generator->Save(path));
    // validate raises on a malformed notebook, which makes Python exit with a nonzero status.
    // NO_CONVERT keeps the saved format version, so the file is judged as written.
    const Result<int> valid = platform::runAndWait(
        {"/usr/bin/python3",
         {"-c",
          "import sys, nbformat\n"
          "nbformat.validate(nbformat.read(sys.argv[1], as_version=nbformat.NO_CONVERT))\n",
          path}});
    ASSERT_TRUE(valid);
    EXPECT_EQ(*valid, 0);

    // A new source drops the old results.
    generator->ReplaceCellSource(3, {"1/1"});
    EXPECT_FALSE(generator->GetNotebook().Cells[3].ExecutionCount);
    EXPECT_TRUE(generator->GetNotebook().Cells[3].Outputs.empty());
}

TEST(NotebookCheckLimitsTest, CancelEndsTheKernelAndWhatItStarted) {
    PythonFolder python;
    TempDir tmp;
    const std::string pids = tmp.file("pids");
    // The process ids go to a temporary name that is then renamed, so the waiting thread never
    // finds a half-written file. Dumping the paths as JSON gives quoted strings that Python reads
    // as literals.
    auto generator = notebookOf({"import os, subprocess, time\n"
                                 "child = subprocess.Popen(['sleep', '300'])\n"
                                 "open(" +
                                 nlohmann::json(pids + ".tmp").dump() +
                                 ", 'w').write(f'{os.getpid()} {child.pid}')\n"
                                 "os.rename(" +
                                 nlohmann::json(pids + ".tmp").dump() + ", " +
                                 nlohmann::json(pids).dump() + ")\ntime.sleep(300)"});
    std::stop_source stop;
    // A second thread is needed because runOn blocks this one. It waits for the file, so the stop
    // comes only once the kernel and its child are both running.
    std::jthread canceller([&] {
        while (!std::filesystem::exists(pids)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        stop.request_stop();
    });
    const CheckRun run = runOn(python.interpreter, generator->GetNotebook(), stop.get_token());
    ASSERT_TRUE(run.report) << run.report.error().text();
    // Cancelling is an outcome within a valid report, not an error result.
    EXPECT_EQ(run.report->outcome, Outcome::Cancelled);
    // The cell that was interrupted counts as not run, not as failed.
    EXPECT_EQ(run.report->cells[1].state, CellState::NotRun);
    std::ifstream in(pids);
    int kernel = -1, sleeper = -1;
    in >> kernel >> sleeper;
    EXPECT_TRUE(processGone(kernel)) << kernel;
    // The sleep is a separate process that would outlive the kernel by minutes if only the kernel
    // were ended.
    EXPECT_TRUE(processGone(sleeper)) << sleeper;
}

TEST(NotebookCheckLimitsTest, ACellPastItsLimitFailsAndTheRestIsNotRun) {
    PythonFolder python;
    auto generator =
        notebookOf({"print('first')", "import time\ntime.sleep(60)", "print('never')"});
    // Two seconds for each cell: enough for the print, far too short for the 60-second sleep.
    const CheckRun run =
        runOn(python.interpreter, generator->GetNotebook(), {}, std::chrono::seconds(2));
    ASSERT_TRUE(run.report) << run.report.error().text();
    const auto& cells = run.report->cells;
    EXPECT_EQ(cells[1].state, CellState::Ran);
    EXPECT_EQ(cells[2].state, CellState::Failed);
    EXPECT_EQ(cells[2].errorName, "TimeoutError");
    // Unlike an exception in a cell, a timeout ends the run, so the last cell never starts.
    EXPECT_EQ(cells[3].state, CellState::NotRun);
}

TEST(PackageInstallTest, InstallsFromALocalWheelFolder) {
    TempDir tmp;
    const std::string wheels = tmp.file("wheels");
    const std::string site = tmp.file("site");
    test::writeDemoWheel(wheels, "velnarod_demo");
    // pip reads its options from PIP_ variables too: these stand for --no-index, --find-links and
    // --target, so installPackage needs no extra arguments. They are named locals and so last
    // until the test ends, covering both installs.
    ScopedEnv noIndex("PIP_NO_INDEX", "1");
    ScopedEnv findLinks("PIP_FIND_LINKS", wheels);
    ScopedEnv target("PIP_TARGET", site);  // not into the system's Python

    std::vector<std::string> lines;
    // Each line is copied into a string, as the view need not stay valid after the call.
    const auto onLine = [&](std::string_view line) {
        lines.emplace_back(line);
    };
    const Status installed = installPackage("/usr/bin/python3", "velnarod_demo", onLine, {});
    ASSERT_TRUE(installed) << installed.error().text();
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("Successfully installed velnarod_demo"), std::string::npos)
        << lines.back();
    // Reading the module from the target folder shows that the wheel was unpacked there.
    EXPECT_EQ(readWholeFile(site + "/velnarod_demo/__init__.py"), "ANSWER = 42\n");

    lines.clear();
    // The wheel folder holds no such package and the index is off, so pip fails without using the
    // network.
    const Status missing = installPackage("/usr/bin/python3", "velnarod_absent", onLine, {});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().text(), "pip install failed: exit status 1");
    // pip's own output still arrives on failure; the error text carries only the exit status.
    EXPECT_FALSE(lines.empty());
}

#endif
