// A child whose output is read line by line: streams kept apart, lines cut
// right, and its whole process tree ended on a stop or at the deadline.

#ifndef _WIN32

#include "child_process.h"
#include "event_loop.h"
#include "support/python_folder.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QPointer>

#include <gtest/gtest.h>

using namespace velnarod;
using namespace velnarod::services;

namespace {

using Lines = std::vector<std::pair<OutputStream, std::string>>;

// Runs shell scripts through ChildProcess and checks the lines, the outcome and that no process is
// left. follow() copies both signals into a ChildRun, and runToEnd() starts a child and runs the
// event loop until an outcome is there. An empty outcome means that no end was reported, an error
// that the child did not start or was killed by a signal, and a value that it exited or ran out of
// time. Scripts with a grandchild write its process id to a temporary file and rename it, so a pid
// file that exists is complete.
struct ChildRun {
    Lines lines;
    std::optional<Result<ChildExit>> outcome;
};

ChildSpec shell(const std::string& script) {
    return {.program = QStringLiteral("/bin/sh"),
            .args = {QStringLiteral("-c"), QString::fromStdString(script)}};
}

// Both handlers keep a reference to run, so it must outlive the child.
void follow(ChildProcess& child, ChildRun& run) {
    QObject::connect(&child, &ChildProcess::lineRead,
                     [&run](OutputStream stream, std::string_view line) {
                         // The line arrives as a view, so it is copied to stay valid after the
                         // signal.
                         run.lines.emplace_back(stream, std::string(line));
                     });
    QObject::connect(&child, &ChildProcess::ended,
                     [&run](const ChildEnd& end) { run.outcome = end.outcome; });
}

ChildRun runToEnd(const ChildSpec& spec) {
    ChildRun run;
    ChildProcess child;
    follow(child, run);
    child.start(spec);
    EXPECT_TRUE(test::spinUntil([&] { return run.outcome.has_value(); }));
    return run;
}

}  // namespace

TEST(ChildProcessTest, StreamsArriveApartAndTheExitStatusIsKept) {
    // The last output has no newline and must still arrive as a line. The script uses only shell
    // builtins, so it does not depend on a PATH in the small environment set below.
    ChildSpec spec = shell("echo out; echo err >&2; pwd; printf 'no end'; exit 3");
    spec.workingDirectory = QStringLiteral("/tmp");
    QProcessEnvironment only;
    only.insert(QStringLiteral("ONLY"), QStringLiteral("this"));
    spec.environment = only;
    const ChildRun run = runToEnd(spec);
    ASSERT_TRUE(*run.outcome) << run.outcome->error().text();
    EXPECT_FALSE((*run.outcome)->timedOut);
    EXPECT_EQ((*run.outcome)->exitStatus, 3);
    // The two streams are separate pipes with no fixed order between them, so the order is
    // compared within each stream only.
    Lines out, err;
    for (const auto& line : run.lines) {
        (line.first == OutputStream::Out ? out : err).push_back(line);
    }
    EXPECT_EQ(out, (Lines{{OutputStream::Out, "out"},
                          {OutputStream::Out, "/tmp"},
                          {OutputStream::Out, "no end"}}));
    EXPECT_EQ(err, (Lines{{OutputStream::Err, "err"}}));

    // $$ is the shell's own process id. Death by a signal is an error, whereas the exit status 3
    // above is a value.
    const auto killed = *runToEnd(shell("kill -9 $$")).outcome;
    ASSERT_FALSE(killed);
    EXPECT_EQ(killed.error().text(), "signal: killed");
    // A failed start must also be reported through ended, or runToEnd() would wait in vain.
    const ChildRun missing = runToEnd({.program = QStringLiteral("/nonexistent/program")});
    ASSERT_FALSE(*missing.outcome);
    EXPECT_EQ(missing.outcome->error().kind(), ErrorKind::Process);
    EXPECT_TRUE(missing.outcome->error().text().starts_with("start /nonexistent/program"))
        << missing.outcome->error().text();
}

TEST(ChildProcessTest, StopAndDeadlineEndTheWholeTree) {
    test::TempDir tmp;
    for (const bool byStop : {true, false}) {
        // Each pass has its own file; with a shared one, the second pass would find the old file
        // and not wait for its grandchild.
        const std::string pidFile = tmp.file(byStop ? "stop.pid" : "deadline.pid");
        // A grandchild that ignores SIGTERM still goes: the whole group is killed.
        const std::string script = "trap '' TERM; sleep 300 & echo $! > " + pidFile + ".tmp; mv " +
                                   pidFile + ".tmp " + pidFile + "; wait";
        ChildSpec spec = shell(script);
        // With 60 seconds the deadline cannot be what ends the child in the stop pass; 2 seconds
        // still leave the script time to write its pid file.
        spec.limit = std::chrono::seconds(byStop ? 60 : 2);
        ChildRun run;
        // stopAndRelease() lets the child delete itself, and the QPointer then turns null, which
        // the stop pass waits for. After a deadline the child stays, so the other pass deletes it.
        QPointer<ChildProcess> child = new ChildProcess;
        follow(*child, run);
        child->start(spec);
        ASSERT_TRUE(test::spinUntil([&] { return std::filesystem::exists(pidFile); }));
        if (byStop) {
            child->stopAndRelease();
            // It goes by itself once the tree is gone, after the grace.
            ASSERT_TRUE(test::spinUntil([&] { return child.isNull(); }));
            EXPECT_FALSE(run.outcome.has_value());  // nothing follows a stop
        } else {
            ASSERT_TRUE(test::spinUntil([&] { return run.outcome.has_value(); }));
            ASSERT_TRUE(*run.outcome) << run.outcome->error().text();
            EXPECT_TRUE((*run.outcome)->timedOut);
            delete child;
        }
        std::ifstream in(pidFile);
        int sleeper = -1;
        ASSERT_TRUE(in >> sleeper);
        EXPECT_TRUE(test::processGone(sleeper)) << sleeper;
    }
}

TEST(ChildProcessTest, DestroyingItEndsTheTree) {
    test::TempDir tmp;
    const std::string pidFile = tmp.file("sleeper.pid");
    auto child = std::make_unique<ChildProcess>();
    child->start(shell("sleep 300 & echo $! > " + pidFile + ".tmp; mv " + pidFile + ".tmp " +
                       pidFile + "; wait"));
    ASSERT_TRUE(test::spinUntil([&] { return std::filesystem::exists(pidFile); }));
    // No stop comes first, so the destructor alone has to end the shell, which is held by wait,
    // and its sleeping child.
    child.reset();
    std::ifstream in(pidFile);
    int sleeper = -1;
    ASSERT_TRUE(in >> sleeper);
    EXPECT_TRUE(test::processGone(sleeper)) << sleeper;
}

#endif
