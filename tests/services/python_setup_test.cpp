// The set-up of the program's own Python on Linux: a real venv on Debian's
// Python (whose Jupyter it sees), filled by pip from a package index served
// on 127.0.0.1 by the test; resumed, made again when broken, cancelled in the
// middle, and failing with pip's own words.

#ifndef _WIN32

#include "check/python_setup.h"
#include "event_loop.h"
#include "i18n/i18n.h"
#include "loopback_file_server.h"
#include "python_paths.h"
#include "python_setup_job.h"
#include "support/python_folder.h"
#include "support/temp_dir.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <QProcess>

#include <gtest/gtest.h>

namespace velnarod::services {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

class PythonSetupTest : public testing::Test {
protected:
    void SetUp() override {
        test::writeDemoWheel(tmp.file("wheels"), "velnarod_demo");
        const std::string wheel = "velnarod_demo-1.0-py3-none-any.whl";
        server.serve("/files/" + wheel,
                     QByteArray::fromStdString(test::readWholeFile(tmp.file("wheels/" + wheel))));
        server.serve("/simple/velnarod-demo/",
                     QByteArray::fromStdString("<html><body><a href=\"/files/" + wheel + "\">" +
                                               wheel + "</a></body></html>"),
                     "text/html");
    }

    PythonSetupPlan plan(std::vector<std::string> extra) const {
        PythonSetupPlan p;
        p.base = QStringLiteral("/usr/bin/python3");
        p.home = QString::fromStdString(home);
        p.systemSitePackages = true;  // Debian's notebook, nbclient and ipykernel
        p.packageIndex = server.address() + "/simple";
        p.packages = check::kJupyterPackages;
        p.packages.insert(p.packages.end(), extra.begin(), extra.end());
        return p;
    }

    struct Run {
        Result<QString> outcome;
        std::vector<int> done;
        std::vector<std::string> notes;
    };

    Run setUp(std::vector<std::string> extra = {"velnarod_demo"}) {
        Run run{fail("not run"), {}, {}};
        PythonSetupJob job(plan(std::move(extra)));
        QObject::connect(&job, &Job::progressed, [&](int done, int total, const QString& note) {
            EXPECT_EQ(total, 1000);
            run.done.push_back(done);
            run.notes.push_back(note.toStdString());
        });
        run.outcome = test::runToOutcome(job, 5min);
        return run;
    }

    bool imports(const std::string& modules) const {
        return QProcess::execute(pythonInterpreterIn(QString::fromStdString(home)),
                                 {"-I", "-c", QString::fromStdString("import " + modules)}) == 0;
    }

    bool marked() const {
        return fs::exists(setupMarkerIn(QString::fromStdString(home)).toStdString());
    }

    static bool said(const Run& run, const std::string& part) {
        return std::ranges::any_of(run.notes,
                                   [&](const std::string& n) { return n.find(part) != n.npos; });
    }

    test::TempDir tmp;
    std::string home = tmp.file("python-env");
    test::LoopbackFileServer server;
};

TEST_F(PythonSetupTest, MakesAVenvFromTheIndexThenResumesOrStartsAgain) {
    const Run first = setUp();
    ASSERT_TRUE(first.outcome.has_value()) << first.outcome.error().text();
    EXPECT_EQ(first.outcome->toStdString(), home + "/bin/python3");
    EXPECT_TRUE(marked());
    EXPECT_TRUE(imports("velnarod_demo, notebook, nbclient, ipykernel"));
    EXPECT_NE(std::ranges::find(server.requested(), "/simple/velnarod-demo/"),
              server.requested().end());
    EXPECT_TRUE(std::ranges::is_sorted(first.done));
    EXPECT_EQ(first.done.back(), 1000);
    EXPECT_TRUE(said(first, "Successfully installed velnarod_demo"));

    // Cut short before its marker: the next set-up keeps the venv and runs pip again.
    fs::remove(setupMarkerIn(QString::fromStdString(home)).toStdString());
    test::writeWholeFile(home + "/kept", "");
    const Run resumed = setUp();
    ASSERT_TRUE(resumed.outcome.has_value()) << resumed.outcome.error().text();
    EXPECT_TRUE(fs::exists(home + "/kept"));
    EXPECT_TRUE(marked());
    EXPECT_TRUE(said(resumed, "Requirement already satisfied: velnarod_demo"));

    // A venv without its interpreter is made again from nothing.
    fs::remove(home + "/bin/python3");
    const Run again = setUp();
    ASSERT_TRUE(again.outcome.has_value()) << again.outcome.error().text();
    EXPECT_FALSE(fs::exists(home + "/kept"));
    EXPECT_TRUE(imports("velnarod_demo"));
}

TEST_F(PythonSetupTest, PipsFailureKeepsItsLinesAndAdvice) {
    // A set-up that made the venv takes it away again.
    const Run made = setUp({"velnarod_absent"});
    ASSERT_FALSE(made.outcome.has_value());
    const std::string text = made.outcome.error().text();
    EXPECT_NE(text.find("pip install failed: exit status 1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("ERROR: No matching distribution found for velnarod_absent"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(i18n::T("advice.pipNoSuchPackage")), std::string::npos) << text;
    EXPECT_FALSE(fs::exists(home));

    // One it found is left as it was.
    ASSERT_TRUE(setUp().outcome.has_value());
    const Run reused = setUp({"velnarod_absent"});
    ASSERT_FALSE(reused.outcome.has_value());
    EXPECT_TRUE(marked());
    EXPECT_TRUE(imports("velnarod_demo"));
}

TEST_F(PythonSetupTest, CancelInTheMiddleLeavesNoEnvironment) {
    // The index answers slowly, so pip is still at work when the cancel comes.
    server.pace(16, 500ms);
    PythonSetupJob job(plan({"velnarod_demo"}));
    job.start();
    ASSERT_TRUE(test::spinUntil([&] { return !server.requested().empty() || job.isDone(); }, 2min));
    ASSERT_TRUE(fs::exists(home + "/bin/python3"));
    job.cancel();
    EXPECT_TRUE(job.wasCancelled());
    EXPECT_TRUE(test::spinUntil([&] { return !fs::exists(home); }, 30s));
}

}  // namespace
}  // namespace velnarod::services

#endif
