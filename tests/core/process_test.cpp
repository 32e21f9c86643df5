// Starting real child processes: arguments, environment, streams, exit
// statuses and start failures.

#ifndef _WIN32

#include "platform/process.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

#include <chrono>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>
#include <unistd.h>

using namespace velnarod;
using namespace velnarod::platform;
using namespace velnarod::test;

namespace {

// Replaces the file's permissions with read, write and execute for the owner. Without the execute
// bit the system would refuse to start the script.
void writeScript(const std::string& path, const std::string& body) {
    writeWholeFile(path, "#!/bin/sh\n" + body + "\n");
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

// Polls for a file that a detached child writes; a bound, not a speed check.
bool waitForFile(const std::string& path) {
    // Gives up after 500 rounds of 20 ms, about 10 seconds.
    for (int i = 0; i < 500; ++i) {
        std::error_code ec;
        // On an error file_size returns the largest possible number, which is greater than 0, so
        // ec has to be checked as well. An empty file counts as not written yet.
        if (std::filesystem::file_size(path, ec) > 0 && !ec) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// After -c and the script, the shell takes the next argument as $0. The fixed "sh" fills that
// place, so the caller's arguments start at $1.
ProcessSpec shell(const std::string& script, std::vector<std::string> args = {}) {
    ProcessSpec spec{"/bin/sh", {"-c", script, "sh"}};
    spec.args.insert(spec.args.end(), args.begin(), args.end());
    return spec;
}

}  // namespace

TEST(ProcessTest, ArgumentsArriveVerbatimWithoutAShell) {
    TempDir tmp;
    const std::string out = tmp.file("args");
    // The first argument is the output path, which the script shifts away. The others hold blanks,
    // quotes, backslashes and shell signs that would change if a shell read them on the way.
    const std::vector<std::string> args = {out, "two words", "", "$HOME", "a;b|c", "'q\"", "\\x\\"};
    // printf repeats its format for each argument, so every one gets its own brackets and line;
    // the empty argument shows as [] and would be missed if it were dropped.
    const Result<int> status =
        runAndWait(shell("f=$1; shift; printf '[%s]\\n' \"$@\" > \"$f\"", args));
    ASSERT_TRUE(status) << status.error().text();
    EXPECT_EQ(*status, 0);
    EXPECT_EQ(readWholeFile(out), "[two words]\n[]\n[$HOME]\n[a;b|c]\n['q\"]\n[\\x\\]\n");
}

TEST(ProcessTest, GivenEnvironmentIsTheWholeEnvironment) {
    TempDir tmp;
    // HOME is set in this process so that "unset" in the child proves that the given environment
    // was not merged with ours.
    ScopedEnv home("HOME", "/somewhere");
    // ${HOME-unset} without a colon gives "unset" only when the variable does not exist; an empty
    // HOME would print nothing.
    ProcessSpec spec =
        shell("printf '%s|%s|%s' \"$A\" \"$B\" \"${HOME-unset}\" > \"$1\"", {tmp.file("env")});
    // The second entry has two equals signs. Only the first separates name and value, so B is "x =
    // y".
    spec.environment = std::vector<std::string>{"A=1", "B=x = y"};
    ASSERT_TRUE(runAndWait(spec));
    EXPECT_EQ(readWholeFile(tmp.file("env")), "1|x = y|unset");

    spec.environment.reset();  // nothing given: our own environment
    ASSERT_TRUE(runAndWait(spec));
    // A and B print as empty because the entries given before are gone, which relies on the test's
    // own environment having neither.
    EXPECT_EQ(readWholeFile(tmp.file("env")), "||/somewhere");
}

TEST(ProcessTest, StreamsGoWhereTheSpecSays) {
    // Reads where a descriptor of this process points through /proc, so this test needs Linux.
    auto target = [](int fd) {
        return std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd)).string();
    };
    // The expected values come from the test run itself, because its streams may be a terminal, a
    // pipe or a file.
    const std::string in = target(0), out = target(1), err = target(2);
    const struct {
        Streams streams;
        std::string expected;
    } cases[] = {
        {Streams::Inherit, in + "\n" + out + "\n" + err + "\n"},
        {Streams::NullInput, "/dev/null\n" + out + "\n" + err + "\n"},
        {Streams::NullDevice, "/dev/null\n/dev/null\n/dev/null\n"},
    };
    for (const auto& c : cases) {
        TempDir tmp;
        // bash, unlike dash, redirects in the forked command, not in the shell itself.
        ProcessSpec spec{"/bin/bash",
                         {"-c",
                          "exec 3>\"$0\"; for n in 0 1 2; do readlink /proc/$$/fd/$n >&3; done",
                          tmp.file("fds")}};
        spec.streams = c.streams;
        ASSERT_TRUE(runAndWait(spec));
        EXPECT_EQ(readWholeFile(tmp.file("fds")), c.expected) << static_cast<int>(c.streams);
    }
}

TEST(ProcessTest, ExitStatusesAndSignals) {
    // For runAndWait a nonzero status is a result like any other, and only a child that did not
    // exit by itself is an error. runToSuccess below turns every status but 0 into an error.
    const Result<int> three = runAndWait(shell("exit 3"));
    ASSERT_TRUE(three);
    EXPECT_EQ(*three, 3);

    const Status checked = runToSuccess(shell("exit 3"));
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error().text(), "exit status 3");
    EXPECT_TRUE(runToSuccess(shell("exit 0")));

    const Result<int> killed = runAndWait(shell("kill -TERM $$"));
    ASSERT_FALSE(killed);
    // A signal has no exit status to report, so the error text names the signal instead.
    EXPECT_EQ(killed.error().text(), "signal: terminated");
}

TEST(ProcessTest, StartFailuresAreErrorsNamingTheProgram) {
    TempDir tmp;
    writeWholeFile(tmp.file("not-executable"), "#!/bin/sh\n");
    // With only this folder on the search path, the bare name below cannot be found elsewhere on
    // the machine.
    ScopedEnv path("PATH", tmp.path());
    // Four ways to fail: no such file, a file without the execute bit, a bare name that the search
    // does not find, and a folder.
    const std::string programs[] = {tmp.file("missing"), tmp.file("not-executable"),
                                    "velnarod-no-such-program", tmp.path()};
    for (const std::string& program : programs) {
        const Result<int> ran = runAndWait({program, {}});
        ASSERT_FALSE(ran) << program;
        // rfind with position 0 looks only at the start, so this is a test for the prefix. The
        // reason after the colon comes from the system and is left open.
        EXPECT_EQ(ran.error().text().rfind("start " + program + ": ", 0), 0u) << ran.error().text();
        // A detached start waits for no exit status, yet it must still report that the program
        // could not be started.
        EXPECT_FALSE(startDetached({program, {}})) << program;
    }
}

TEST(ProcessTest, DetachedChildRunsOnItsOwnFromTheSearchPath) {
    TempDir tmp;
    // The script writes three lines: the target of its standard output, its session id, which is
    // field 6 of /proc/PID/stat, and its first argument. The script's name must hold no blank,
    // since stat contains the name and a blank would shift the fields. The rename at the end makes
    // the finished report appear at once.
    writeWholeFile(tmp.file("fake-tool"), "#!/bin/bash\nreadlink /proc/$$/fd/1 > \"$2.tmp\"; cut "
                                          "-d' ' -f6 /proc/$$/stat >> \"$2.tmp\";"
                                          " echo \"$1\" >> \"$2.tmp\"; mv \"$2.tmp\" \"$2\"\n");
    std::filesystem::permissions(tmp.file("fake-tool"), std::filesystem::perms::owner_all);
    // The system folders are needed as well, because the script itself calls readlink, cut and mv.
    ScopedEnv path("PATH", tmp.path() + ":/usr/bin:/bin");
    ProcessSpec spec{"fake-tool", {"note book.ipynb", tmp.file("seen")}, Streams::NullDevice};
    ASSERT_TRUE(startDetached(spec));
    // Also keeps the temporary folder alive until the child has written to it; TempDir goes away
    // at the end of the test.
    ASSERT_TRUE(waitForFile(tmp.file("seen")));
    const std::string seen = readWholeFile(tmp.file("seen"));
    EXPECT_EQ(seen.substr(0, seen.find('\n')), "/dev/null");
    EXPECT_NE(seen.find("note book.ipynb\n"), std::string::npos) << seen;
    // Its own session: a hang-up of our terminal does not reach it.
    EXPECT_EQ(seen.find("\n" + std::to_string(getsid(0)) + "\n"), std::string::npos) << seen;
}

TEST(ProcessTest, SearchPathSkipsWhatCannotRun) {
    TempDir tmp;
    for (const char* dir : {"a", "b", "c", "d"}) {
        std::filesystem::create_directory(tmp.file(dir));
    }
    std::filesystem::create_directory(tmp.file("a/tool"));  // a folder
    writeWholeFile(tmp.file("b/tool"), "#!/bin/sh\n");      // not executable
    writeScript(tmp.file("c/tool"), "");                    // the one
    writeScript(tmp.file("d/tool"), "");                    // shadowed
    writeScript(tmp.file("tool"), "");                      // only via "" or "."
    // The working folder belongs to the whole process, so it is kept here and set back at the end
    // for the tests that follow.
    const auto here = std::filesystem::current_path();
    std::filesystem::current_path(tmp.path());
    {
        // The leading colon makes an empty entry, which by Unix custom means the working folder.
        // That folder holds a tool that can run, so the result shows that the entry was skipped.
        ScopedEnv path("PATH", ":" + tmp.file("a") + ":" + tmp.file("b") + ":" + tmp.file("c") +
                                   ":" + tmp.file("d"));
        EXPECT_EQ(findOnSearchPath("tool"), tmp.file("c/tool"));
        // A name with a slash is not searched for but checked where it is: the shadowed tool is
        // found this way, and the one that is not executable is still refused.
        EXPECT_EQ(findOnSearchPath(tmp.file("d/tool")), tmp.file("d/tool"));
        EXPECT_EQ(findOnSearchPath(tmp.file("b/tool")), std::nullopt);
        EXPECT_EQ(findOnSearchPath(""), std::nullopt);
    }
    {
        ScopedEnv path("PATH", ":" + tmp.file("a"));
        EXPECT_EQ(findOnSearchPath("tool"), std::nullopt);  // never the working folder
    }
    std::filesystem::current_path(here);
}

TEST(ProcessTest, OnlyANonExistingPathCountsAsMissing) {
    TempDir tmp;
    writeWholeFile(tmp.file("file"), "x");
    // A link that points to itself can never be resolved, so looking it up fails with an error
    // other than "not found".
    std::filesystem::create_symlink(tmp.file("loop"), tmp.file("loop"));
    // A path below a plain file cannot exist and counts as missing, like the empty path. When the
    // look itself fails, the answer is unknown and stays "may exist".
    const struct {
        std::string path;
        bool mayExist;
    } cases[] = {
        {tmp.file("file"), true},
        {tmp.path(), true},
        {tmp.file("missing"), false},
        {tmp.file("file/below-a-file"), false},
        {"", false},
        {tmp.file("loop"), true},                 // the look failed, not "no such file"
        {tmp.file(std::string(300, 'n')), true},  // name too long: same
    };
    for (const auto& c : cases) {
        EXPECT_EQ(mayExist(c.path), c.mayExist) << c.path;
    }
}

TEST(ProcessTest, ExecutablePathIsThisProgram) {
    const Result<std::string> path = executablePath();
    ASSERT_TRUE(path) << path.error().text();
    EXPECT_TRUE(std::filesystem::path(*path).is_absolute());
    // Compares the files, not the spelling, so a different path to the same program would also
    // pass.
    EXPECT_TRUE(std::filesystem::equivalent(*path, "/proc/self/exe"));
}

#endif
