// A child whose output is read line by line: streams kept apart, lines cut
// right, and its whole process group ended on a stop or at the deadline.

#include "platform/piped_process.h"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#ifndef _WIN32
#include "support/python_folder.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#endif

using namespace velnarod;
using namespace velnarod::platform;

namespace {

using Lines = std::vector<std::pair<OutputStream, std::string>>;

// The handler keeps a reference, so the vector must outlive it. Each line is copied into a string
// because a view owns nothing and may not stay valid after the call.
LineHandler collect(Lines& lines) {
    return [&lines](OutputStream stream, std::string_view line) {
        lines.emplace_back(stream, std::string(line));
    };
}

}  // namespace

TEST(LineSplitterTest, CutsAtLineFeedsAcrossChunks) {
    Lines lines;
    // The limit of 8 cuts long lines into pieces. "three" and "-and-more-than-eight" join to 25
    // characters, which arrive as three pieces of 8 and a last one of 1, "t".
    LineSplitter splitter(OutputStream::Out, 8);
    // The chunks break in the middle of words on purpose: "tw" must wait for "o". The carriage
    // return before a line feed is dropped, two line feeds in a row give an empty line, and an
    // empty chunk gives none.
    for (const char* chunk : {"one\r\ntw", "o\n\nthree", "", "-and-more-than-eight", "\nlast"}) {
        splitter.feed(chunk, collect(lines));
    }
    // "last" has no line feed after it, so it is delivered only by this call.
    splitter.finish(collect(lines));
    const Lines expected = {{OutputStream::Out, "one"},      {OutputStream::Out, "two"},
                            {OutputStream::Out, ""},         {OutputStream::Out, "three-an"},
                            {OutputStream::Out, "d-more-t"}, {OutputStream::Out, "han-eigh"},
                            {OutputStream::Out, "t"},        {OutputStream::Out, "last"}};
    EXPECT_EQ(lines, expected);
}

#ifndef _WIN32

namespace {

PipedSpec shell(const std::string& script) {
    PipedSpec spec;
    spec.program = "/bin/sh";
    spec.args = {"-c", script};
    return spec;
}

// Gives a point in time, not a length: the clock runs from this call, so each run needs a deadline
// of its own.
auto inSeconds(int seconds) {
    return std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
}

}  // namespace

TEST(PipedProcessTest, StreamsArriveApartAndTheExitStatusIsKept) {
    Lines lines;
    PipedSpec spec = shell("echo out; echo err >&2; pwd; printf 'no end'; exit 3");
    spec.workingDirectory = "/tmp";
    // Leaves the child without PATH. The script still works because echo, pwd and printf are built
    // into the usual shells.
    spec.environment = std::vector<std::string>{"ONLY=this"};
    const auto ran = runPiped(spec, collect(lines), inSeconds(30), {});
    ASSERT_TRUE(ran) << ran.error().text();
    EXPECT_EQ(ran->ending, Ending::Exited);
    EXPECT_EQ(ran->exitStatus, 3);
    Lines out, err;
    // The two streams are compared separately because nothing fixes the order in which lines from
    // different streams arrive; only the order within one stream is certain.
    for (const auto& line : lines) {
        (line.first == OutputStream::Out ? out : err).push_back(line);
    }
    EXPECT_EQ(out, (Lines{{OutputStream::Out, "out"},
                          {OutputStream::Out, "/tmp"},
                          {OutputStream::Out, "no end"}}));
    EXPECT_EQ(err, (Lines{{OutputStream::Err, "err"}}));

    // A child ended by a signal that did not come from a stop or the deadline is an error, not an
    // Ending. Here the shell kills itself, $$ being its own process id.
    EXPECT_FALSE(runPiped(shell("kill -9 $$"), collect(lines), inSeconds(30), {}));
    PipedSpec absent;
    absent.program = "/nonexistent/program";
    const auto missing = runPiped(absent, collect(lines), inSeconds(30), {});
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().text().starts_with("start /nonexistent/program"))
        << missing.error().text();
}

TEST(PipedProcessTest, StopAndDeadlineEndTheWholeGroup) {
    test::TempDir tmp;
    for (const bool byStop : {true, false}) {
        const std::string pidFile = tmp.file(byStop ? "stop.pid" : "deadline.pid");
        // A grandchild that ignores SIGTERM still goes: the group is killed after the grace.
        const std::string script = "trap '' TERM; sleep 300 & echo $! > " + pidFile + ".tmp; mv " +
                                   pidFile + ".tmp " + pidFile + "; wait";
        std::stop_source stop;
        // Requests the stop only once the grandchild's id is on disk; a stop before that could end
        // the shell too early and leave nothing to check. In the deadline round the thread returns
        // at once. It is declared after the stop source it refers to, so it is joined before that
        // is destroyed.
        std::jthread stopper([&] {
            while (byStop && !std::filesystem::exists(pidFile)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            if (byStop) {
                stop.request_stop();
            }
        });
        Lines lines;
        // In the stop round 60 seconds are only an upper bound. In the deadline round the 2
        // seconds must be enough for the shell to write the id file, which is read below.
        const auto ran =
            runPiped(shell(script), collect(lines), inSeconds(byStop ? 60 : 2), stop.get_token());
        ASSERT_TRUE(ran) << ran.error().text();
        EXPECT_EQ(ran->ending, byStop ? Ending::Stopped : Ending::TimedOut);
        std::ifstream in(pidFile);
        int sleeper = -1;
        ASSERT_TRUE(in >> sleeper);
        // The grandchild must be gone by the time runPiped has returned, not just the shell that
        // was started directly.
        EXPECT_TRUE(test::processGone(sleeper)) << sleeper;
    }
}

#endif
