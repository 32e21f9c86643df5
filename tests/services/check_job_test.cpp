// Checking a notebook by running it in a real python3 kernel (Debian's
// python3-nbclient and python3-ipykernel), and installing a module from a
// local wheel folder: the check and install jobs on their real children.

#ifndef _WIN32

#include "check/check_python.h"
#include "check/package_install.h"
#include "check_job.h"
#include "event_loop.h"
#include "i18n/i18n.h"
#include "install_job.h"
#include "notebook_file.h"
#include "python_paths.h"
#include "python_places.h"
#include "support/python_folder.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

#include <filesystem>
#include <fstream>

#include <QDir>
#include <QProcess>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/resource.h>

using namespace velnarod;
using namespace velnarod::check;
using services::CheckJob;
using services::CheckResult;
using test::processGone;
using test::PythonFolder;
using test::readWholeFile;
using test::ScopedEnv;
using test::TempDir;
using test::writeWholeFile;

namespace {

// Runs notebooks in a real kernel through CheckJob and packages through pip with InstallJob, then
// checks the results, the signals and what is left behind. notebookOf() puts a title at index 0,
// so the first code cell has index 1 throughout. runOn() fills in a request and runRequest() runs
// it, gathering the signals and the outcome in a CheckRun. The CheckJobTest suite shares one
// Python folder and one costly run, made when first read, while the limit tests build their own so
// that a stopped kernel affects no other test.
std::unique_ptr<notebook::Generator> notebookOf(const std::vector<std::string>& codeCells) {
    auto generator = notebook::NewGenerator();
    generator->AddTitleCell("Check", "");
    for (const std::string& code : codeCells) {
        generator->AddCodeCell(code);
    }
    return generator;
}

struct Progress {
    int done = 0;
    int total = 0;
    bool operator==(const Progress&) const = default;
};

struct CheckRun {
    // Starts as a failure, so a CheckRun that no job has filled cannot pass for a success.
    Result<CheckResult> result = fail("not run");
    std::vector<Progress> progress;
    std::vector<std::size_t> cells;  // the indexes of cellChecked, in order
};

CheckRun runRequest(const CheckRequest& request) {
    // Declared before the job, so that it outlives it: both handlers below write to it by
    // reference.
    CheckRun run;
    CheckJob job(request);
    QObject::connect(&job, &services::Job::progressed, [&](int done, int total) {
        run.progress.push_back({done, total});
    });
    QObject::connect(&job, &CheckJob::cellChecked,
                     [&](const auto& cell) { run.cells.push_back(cell->index); });
    // An ASSERT would return without a value, which a function with a result does not allow, so a
    // job that does not end is only recorded here and the code goes on.
    EXPECT_TRUE(test::runToEnd(job));
    if (job.failure()) {
        run.result = std::unexpected(*job.failure());
    } else {
        run.result = job.value();
    }
    return run;
}

// The key is a fixed text that the last cell of the shared notebook prints, which shows that it
// reached the kernel.
CheckRun runOn(const std::string& python, const notebook::Notebook& nb,
               std::chrono::seconds cellLimit = std::chrono::seconds(120)) {
    return runRequest(CheckRequest{python, nb, "sk-check-key", cellLimit});
}

// A Python folder for the suite, and one notebook whose run is kernel-heavy:
// it is made only for the test that reads it.
class CheckJobTest : public ::testing::Test {
protected:
    // The five code cells, at indexes 1 to 5, cover a printed line with a value, a plot, an
    // exception, a missing module, and a read of the environment that also needs x from the first
    // cell. release() passes the generator to a raw static pointer, which TearDownTestSuite
    // deletes.
    static void SetUpTestSuite() {
        python_ = new PythonFolder();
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
    // run_ is still null when no test has asked for the shared run; deleting a null pointer does
    // nothing.
    static void TearDownTestSuite() {
        delete run_;
        delete generator_;
        delete python_;
    }
    // Runs the notebook on the first call and gives the same result afterwards. A test that does
    // not call it, such as the one about the Python folder, does not pay for a kernel run.
    static const CheckRun& run() {
        if (run_ == nullptr) {
            run_ = new CheckRun(runOn(python_->interpreter, generator_->GetNotebook()));
        }
        return *run_;
    }
    // Reads the result without checking it, so a test must first assert that run().result holds a
    // value.
    static const CheckReport& report() { return run().result->report; }

    static PythonFolder* python_;
    static notebook::Generator* generator_;
    static CheckRun* run_;
};

PythonFolder* CheckJobTest::python_ = nullptr;
notebook::Generator* CheckJobTest::generator_ = nullptr;
CheckRun* CheckJobTest::run_ = nullptr;

// A failed run also gives an empty list, the same as a Python that lacks nothing; the expectation
// above the return is what tells the two apart.
std::vector<std::string> missingIn(const std::string& python) {
    const CheckRun run = runOn(python, notebookOf({"print('never')"})->GetNotebook());
    EXPECT_TRUE(run.result) << run.result.error().text();
    return run.result ? run.result->missingModules : std::vector<std::string>{};
}

}  // namespace

TEST_F(CheckJobTest, ThePythonFolderIsFoundAndHasWhatTheRunnerNeeds) {
    EXPECT_EQ(services::pythonPlaces(QString()).first.front().interpreter, python_->interpreter);
    EXPECT_TRUE(missingIn(python_->interpreter).empty());

    // A Python without them: the probe names each one it cannot import, and
    // nothing is run.
    const std::string bare = python_->dir.file("bare");
    // -I isolates the interpreter from the user's settings and -S skips the site module, so the
    // system's package folders are not on the import path and the runner's modules cannot be
    // found, although they are installed.
    writeWholeFile(bare, "#!/bin/sh\nexec /usr/bin/python3 -I -S \"$@\"\n");
    std::filesystem::permissions(bare, std::filesystem::perms::owner_all);
    EXPECT_EQ(missingIn(bare), kRunnerModules);

    // No program exists at this path, so the start itself fails and the result is an error, not a
    // list of missing modules.
    const CheckRun absent = runOn(python_->dir.file("no-python"), notebookOf({"1"})->GetNotebook());
    ASSERT_FALSE(absent.result);
    EXPECT_EQ(absent.result.error().kind(), ErrorKind::Process);
}

TEST_F(CheckJobTest, EveryCellGetsItsStateProgressAndOutputs) {
    ASSERT_TRUE(run().result) << run().result.error().text();
    ASSERT_EQ(report().outcome, Outcome::Finished) << report().failure;
    const auto& cells = report().cells;
    ASSERT_EQ(cells.size(), 6u);
    EXPECT_EQ(cells[0].state, CellState::NotRun);  // the title
    EXPECT_EQ(cells[1].state, CellState::Ran);
    EXPECT_EQ(cells[2].state, CellState::Ran);
    EXPECT_EQ(cells[3].state, CellState::Failed);
    EXPECT_EQ(cells[3].errorText(), "ZeroDivisionError: division by zero");
    EXPECT_NE(cells[3].traceback.find("1/0"), std::string::npos) << cells[3].traceback;
    EXPECT_EQ(cells[3].traceback.find('\x1b'), std::string::npos);  // no terminal colours
    EXPECT_EQ(cells[4].errorName, "ModuleNotFoundError");
    // The cell imports velnarod_no_such_module.sub, but Python fails at the parent, so the name
    // found is the top-level module without ".sub".
    EXPECT_EQ(missingModule(cells[4]), "velnarod_no_such_module");
    // A failure does not stop the run: later cells still run.
    EXPECT_EQ(cells[5].state, CellState::Ran);
    // Cells 1, 2 and 5 ran, and 3 and 4 failed; with the title, which is not run, that makes the
    // six cells.
    EXPECT_EQ(report().count(CellState::Ran), 3u);
    EXPECT_EQ(report().count(CellState::Failed), 2u);

    // Progress: once at the start, then once per code cell, each with its cell.
    ASSERT_EQ(run().progress.size(), 6u);
    // The expected steps go from 0 of 5 to 5 of 5: the title is not counted in the total.
    for (std::size_t i = 0; i < run().progress.size(); ++i) {
        EXPECT_EQ(run().progress[i], (Progress{static_cast<int>(i), 5}));
    }
    EXPECT_EQ(run().cells, (std::vector<std::size_t>{1, 2, 3, 4, 5}));

    // print gives the stream output, and the bare last expression x * 3 gives the execute_result
    // after it.
    EXPECT_EQ(cells[1].outputKinds, (std::vector<std::string>{"stream", "execute_result"}));
    EXPECT_EQ(cells[2].pngImages().size(), 1u);
    EXPECT_TRUE(cells[2].pngImages()[0].starts_with("iVBORw0KGgo"));  // PNG signature
    // The key is in the kernel's environment.
    ASSERT_EQ(cells[5].outputs.size(), 1u);
    // The 3 is x + 1 with the x = 2 of the first cell: the cells share one kernel, and its state
    // outlives the two failures in between.
    EXPECT_EQ(cells[5].outputs[0].Text, "sk-check-key 3\n");

    // The check is applied to a copy, because generator_ belongs to the whole suite and must keep
    // its cells without results.
    auto generator = notebookOf({});
    *generator = *generator_;
    applyCheck(*generator, report());
    const auto& saved = generator->GetNotebook().Cells;
    EXPECT_EQ(saved[1].ExecutionCount, 1);
    // Index 1 is the execute_result that follows the printed line; its text is 2 * 3.
    EXPECT_EQ(saved[1].Outputs[1].Data.at("text/plain"), "6");
    EXPECT_EQ(saved[3].Outputs[0].EName, "ZeroDivisionError");

    TempDir tmp;
    const std::string path = tmp.file("checked.ipynb");
    ASSERT_TRUE(services::saveNotebook(generator->GetNotebook(), path));
    // nbformat judges the saved file by the notebook schema. NO_CONVERT keeps the file's own
    // format version, so the file is validated as written and not after an upgrade. A failed
    // validation raises, and python3 then exits with a status other than 0.
    EXPECT_EQ(QProcess::execute(QStringLiteral("/usr/bin/python3"),
                                {QStringLiteral("-c"),
                                 QStringLiteral("import sys, nbformat\n"
                                                "nbformat.validate(nbformat.read(sys.argv[1], "
                                                "as_version=nbformat.NO_CONVERT))\n"),
                                 QString::fromStdString(path)}),
              0);

    // A new source drops the old results.
    generator->ReplaceCellSource(3, {"1/1"});
    EXPECT_FALSE(generator->GetNotebook().Cells[3].ExecutionCount);
    EXPECT_TRUE(generator->GetNotebook().Cells[3].Outputs.empty());
}

TEST(CheckJobLimitsTest, CancelEndsTheKernelAndWhatItStartedAndKeepsWhatRan) {
    PythonFolder python;
    TempDir tmp;
    const std::string pids = tmp.file("pids");
    // The second cell writes the process ids of the kernel and of its sleeping child to a
    // temporary name and then renames the file. The rename happens in one step, so once the final
    // name exists both numbers are complete. dump() turns each path into a quoted string that
    // Python reads as a literal.
    auto generator =
        notebookOf({"print('first')", "import os, subprocess, time\n"
                                      "child = subprocess.Popen(['sleep', '300'])\n"
                                      "open(" +
                                          nlohmann::json(pids + ".tmp").dump() +
                                          ", 'w').write(f'{os.getpid()} {child.pid}')\n"
                                          "os.rename(" +
                                          nlohmann::json(pids + ".tmp").dump() + ", " +
                                          nlohmann::json(pids).dump() + ")\ntime.sleep(300)"});
    CheckJob job(CheckRequest{python.interpreter, generator->GetNotebook(), std::nullopt});
    int finished = 0;
    QObject::connect(&job, &services::Job::finished, [&] { ++finished; });
    // The first cell's result may still be on its way when the second has
    // started its child: the cancel comes once both are known.
    bool firstChecked = false;
    // Once true, the flag stays true, even if a later signal is for another cell.
    QObject::connect(&job, &CheckJob::cellChecked,
                     [&](const auto& cell) { firstChecked = firstChecked || cell->index == 1; });
    job.start();
    ASSERT_TRUE(test::spinUntil([&] { return firstChecked && std::filesystem::exists(pids); }));
    job.cancel();
    EXPECT_TRUE(job.wasCancelled());
    // The event loop is not run between the cancel and these checks, so cancel() itself must
    // finish the job, exactly once, with its value already set.
    EXPECT_EQ(finished, 1);
    ASSERT_TRUE(job.hasValue());
    EXPECT_EQ(job.value().report.outcome, Outcome::Cancelled);
    EXPECT_EQ(job.value().report.cells[1].state, CellState::Ran);
    // The cell that was running when the cancel came counts as not run, not as failed.
    EXPECT_EQ(job.value().report.cells[2].state, CellState::NotRun);
    std::ifstream in(pids);
    int kernel = -1, sleeper = -1;
    in >> kernel >> sleeper;
    EXPECT_TRUE(processGone(kernel)) << kernel;
    EXPECT_TRUE(processGone(sleeper)) << sleeper;
    // Its working folder goes after it.
    const auto folderLeft = [&] {
        for (const auto& entry :
             std::filesystem::directory_iterator(QDir::tempPath().toStdString())) {
            const auto notebook = entry.path() / "notebook.ipynb";
            if (entry.path().filename().string().starts_with("velnarod_check_") &&
                std::filesystem::exists(notebook) &&
                readWholeFile(notebook.string()).find(pids) != std::string::npos) {
                return true;
            }
        }
        return false;
    };
    // The folder may still be there when cancel() returns, so its removal is waited for.
    EXPECT_TRUE(test::spinUntil([&] { return !folderLeft(); }));
}

TEST(CheckJobLimitsTest, ACellPastItsLimitFailsAndTheRestIsNotRun) {
    PythonFolder python;
    auto generator =
        notebookOf({"print('first')", "import time\ntime.sleep(60)", "print('never')"});
    // The limit of 2 seconds holds for a cell: the print fits into it, the sleep of 60 does not.
    const CheckRun run =
        runOn(python.interpreter, generator->GetNotebook(), std::chrono::seconds(2));
    ASSERT_TRUE(run.result) << run.result.error().text();
    const auto& cells = run.result->report.cells;
    EXPECT_EQ(cells[1].state, CellState::Ran);
    EXPECT_EQ(cells[2].state, CellState::Failed);
    EXPECT_EQ(cells[2].errorName, "TimeoutError");
    // After an ordinary exception the later cells still run; after a timeout they do not.
    EXPECT_EQ(cells[3].state, CellState::NotRun);
}

TEST(InstallJobTest, InstallsFromALocalWheelFolder) {
    TempDir tmp;
    const std::string wheels = tmp.file("wheels");
    const std::string site = tmp.file("site");
    test::writeDemoWheel(wheels, "velnarod_demo");
    // pip takes its options from PIP_ variables as well. These keep it off the network, point it
    // to the wheel folder and send the installed files to a folder of the test.
    ScopedEnv noIndex("PIP_NO_INDEX", "1");
    ScopedEnv findLinks("PIP_FIND_LINKS", wheels);
    ScopedEnv target("PIP_TARGET", site);  // not into the system's Python

    std::vector<std::string> lines;
    // Gives back the finished job, so that the caller can read its failure. lines is cleared first
    // and so holds the output of the latest install only. The job is on the heap because a QObject
    // can be neither copied nor moved.
    const auto install = [&](const std::string& package) {
        lines.clear();
        auto job = std::make_unique<services::InstallJob>("/usr/bin/python3", package);
        QObject::connect(job.get(), &services::Job::progressed, [&](int, int, const QString& line) {
            lines.push_back(line.toStdString());
        });
        EXPECT_TRUE(test::runToEnd(*job));
        return job;
    };
    const auto installed = install("velnarod_demo");
    ASSERT_FALSE(installed->failure()) << installed->failure()->text();
    ASSERT_FALSE(lines.empty());
    // pip adds the version after the name, so only the start of its message is compared.
    EXPECT_NE(lines.back().find("Successfully installed velnarod_demo"), std::string::npos)
        << lines.back();
    EXPECT_EQ(readWholeFile(site + "/velnarod_demo/__init__.py"), "ANSWER = 42\n");

    const auto missing = install("velnarod_absent");
    ASSERT_TRUE(missing->failure());
    // pip's own lines follow the status, with the advice for their cause.
    const std::string said = missing->failure()->text();
    EXPECT_TRUE(said.starts_with("pip install failed: exit status 1\n")) << said;
    EXPECT_NE(said.find("ERROR: No matching distribution found for velnarod_absent"),
              std::string::npos)
        << said;
    EXPECT_TRUE(said.ends_with("\n" + i18n::T("advice.pipNoSuchPackage"))) << said;
    EXPECT_EQ(missing->failure()->find(ErrorKind::Process)->details().exitCode, 1);
    // lines was cleared before this install, so these are lines from the failed run: output is
    // passed on even when pip fails.
    EXPECT_FALSE(lines.empty());

    // pip would read an argument with leading dashes as an option, here one that changes the
    // index. The job must refuse it as no package name.
    const auto option = install("--index-url=http://example.invalid");
    ASSERT_TRUE(option->failure());
    EXPECT_TRUE(option->failure()->text().starts_with("pip install failed: not a package name"));
}

// Cells that write, draw or allocate without end, or leave a process behind in
// a session of its own: each is cut or stopped, what comes back stays small,
// and nothing outlives the check.
TEST(CheckJobLimitsTest, RunawayCellsAreCutOrStoppedAndLeaveNothing) {
    struct Case {
        const char* name;
        std::string code;
        CellState state;
        const char* errorName;
        const char* note;  // in the cell's first output, or its error
    };
    PythonFolder python;
    TempDir tmp;
    const std::string pidFile = nlohmann::json(tmp.file("sleeper")).dump();
    // The first cell writes 100 times 1 MiB. The second encodes 50 MiB, which base64 makes a third
    // larger. The third takes 16 MiB at a time, so at most 32 steps reach the limit of 512 MiB.
    // The last starts its child in a new session, outside the kernel's process group, so ending
    // that group alone would miss it; setsid replaces itself with sleep here, so child.pid is the
    // sleeper.
    const std::vector<Case> cases = {
        {"prints 100 MiB",
         "import sys\nfor _ in range(100):\n    sys.stdout.write('x' * (1 << 20))", CellState::Ran,
         "", "[output cut: only the first 1 MiB is kept]"},
        {"draws 50 MiB",
         "import base64\nfrom IPython.display import display\n"
         "display({'image/png': base64.b64encode(bytes(50 << 20)).decode()}, raw=True)",
         CellState::Ran, "", "image dropped"},
        {"allocates without end", "a = []\nwhile True:\n    a.append(bytearray(1 << 24))",
         CellState::Failed, "MemoryError", "more than 512 MiB of memory"},
        {"leaves a setsid child",
         "import subprocess\nchild = subprocess.Popen(['setsid', 'sleep', '300'])\n"
         "open(" +
             pidFile + ", 'w').write(str(child.pid))",
         CellState::Ran, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The second cell shows whether the kernel was still usable after the first.
        auto generator = notebookOf({c.code, "print('next')"});
        CheckRequest request{python.interpreter, generator->GetNotebook(), std::nullopt};
        request.memoryLimitMiB = 512;
        const CheckRun run = runRequest(request);
        ASSERT_TRUE(run.result) << run.result.error().text();
        const CellResult& cell = run.result->report.cells[1];
        EXPECT_EQ(cell.state, c.state);
        EXPECT_EQ(cell.errorName, c.errorName);
        std::string said = cell.errorValue;
        // The traceback counts towards the size but is not searched for the note, so the note has
        // to stand in the error's value or in an output.
        std::size_t carried = said.size() + cell.traceback.size();
        for (const notebook::Output& output : cell.outputs) {
            said += output.Text;
            carried += output.Text.size();
            for (const auto& [kind, value] : output.Data) {
                said += value.dump();
                carried += value.dump().size();
            }
        }
        EXPECT_NE(said.find(c.note), std::string::npos) << said.substr(0, 300);
        // 2 MiB leaves room for the 1 MiB of text that is kept, its note and the JSON quoting, but
        // is far below the 100 and 50 MiB the cells produce.
        EXPECT_LT(carried, std::size_t{2} << 20);
        // A stopped kernel takes the rest of the notebook with it.
        EXPECT_EQ(run.result->report.cells[2].state,
                  c.state == CellState::Ran ? CellState::Ran : CellState::NotRun);
    }
    // The cell writes this file without a rename, since it is read only after the run has ended.
    std::ifstream in(tmp.file("sleeper"));
    int sleeper = -1;
    in >> sleeper;
    ASSERT_GT(sleeper, 0);
    EXPECT_TRUE(processGone(sleeper)) << sleeper;
#ifdef __linux__
    // RUSAGE_SELF leaves out the children, so this is the peak of the test program that received
    // the outputs, earlier tests in the same process included. Linux gives ru_maxrss in KiB, so
    // 400 * 1024 is 400 MiB; other systems may use another unit, hence the guard.
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    EXPECT_LT(usage.ru_maxrss, 400 * 1024) << "KiB at the most";
#endif
}

#endif
