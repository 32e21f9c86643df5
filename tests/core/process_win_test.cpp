// Windows processes, with a real child program (tests/support/probe_child_win.cpp)
// that reports the arguments and environment it got.

#ifdef _WIN32

#include "platform/environment.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/text_win.h"
#include "support/probe_child_win.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

#include <chrono>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <windows.h>

using namespace velnarod;
using namespace velnarod::platform;
using test::nativePath;
using test::placeProbe;
using test::readWholeFile;
using test::ScopedEnv;
using test::StdHandles;
using test::TempDir;

namespace {

// Runs the probe and gives its report; the exit status must be `status`.
nlohmann::json probe(const TempDir& tmp, ProcessSpec spec, int status = 0) {
    const std::string report = tmp.file("report.json");
    // Removes the report of an earlier call. If the child then wrote nothing, the old report could
    // otherwise be taken for the new one.
    std::filesystem::remove(toPath(report));
    ScopedEnv out("VELNAROD_PROBE_OUT", report);
    // An environment in the spec replaces ours completely, so the variable set above would not
    // reach the child and has to be added. The spec is a copy, so the caller's list does not grow
    // from call to call.
    if (spec.environment) {
        spec.environment->push_back("VELNAROD_PROBE_OUT=" + report);
    }
    const Result<int> ran = runAndWait(spec);
    EXPECT_TRUE(ran) << ran.error().text();
    // A failed start gives -1 here, which differs from every status the tests ask for.
    EXPECT_EQ(ran.value_or(-1), status);
    return nlohmann::json::parse(readWholeFile(report));
}

// Polls for a file that a detached child writes; a bound, not a speed check.
bool waitForFile(const std::string& path) {
    // Waits for at most 1000 rounds of 20 ms, about 20 seconds.
    for (int i = 0; i < 1000; ++i) {
        std::error_code ec;
        // A failed look returns the largest number, so the size alone would pass; ec tells the two
        // apart.
        if (std::filesystem::file_size(toPath(path), ec) > 0 && !ec) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

}  // namespace

TEST(WindowsProcessTest, ArgumentsSurviveTheCommandLineExactly) {
    TempDir tmp;
    // A program folder with a blank and non-ASCII letters, like "C:\Program Files".
    const std::string program = placeProbe(tmp.file("Program Files 程序/probe.exe"));
    // Windows hands a child one command line, which it splits itself, and a backslash is special
    // there only before a quote. "C:\my dir\" needs quotes for its blank, and then its last
    // backslash would escape the closing quote unless doubled. Other cases mix backslashes with
    // quotes or hold signs that matter only to the command shell.
    const std::vector<std::string> args = {
        "plain",
        "two words",
        "",
        "say \"hi\"",
        "\"",
        "trailing\\",
        "C:\\my dir\\",
        "a\\\\\"b",
        "a\\\\b c",
        "tab\there",
        "  lead and trail ",
        "中文 参数",
        "%PATH%",
        "a&b|c>d^e",
        "\\\\server\\share\\",
        "'single'",
        "-m",
        "end\\\\",
    };
    const nlohmann::json report = probe(tmp, {program, args});
    // Compares the whole list, so an argument that was dropped, split or joined with its neighbour
    // fails too.
    EXPECT_EQ(report["args"].get<std::vector<std::string>>(), args);
    EXPECT_EQ(report["exe"].get<std::string>(), nativePath(program));
}

TEST(WindowsProcessTest, ExitStatusesComeBackWhole) {
    TempDir tmp;
    const std::string program = placeProbe(tmp.file("probe.exe"));
    // The last two do not fit in fewer bits: 256 cut to 8 bits would be 0 and look like success,
    // and 70000 cut to 16 bits would be 4464.
    for (const int status : {0, 1, 3, 255, 256, 70000}) {
        // Reaches the child by inheritance, since the spec gives no environment. It is set back at
        // the end of each round.
        ScopedEnv exit("VELNAROD_PROBE_EXIT", std::to_string(status));
        probe(tmp, {program, {}}, status);
    }
    ScopedEnv status("VELNAROD_PROBE_EXIT", "3");
    const Status checked = runToSuccess({program, {}});
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error().text(), "exit status 3");
}

TEST(WindowsProcessTest, EnvironmentIsOursOrExactlyTheGivenCopy) {
    TempDir tmp;
    const std::string program = placeProbe(tmp.file("probe.exe"));
    // The value holds an equals sign, a name in percent signs and a non-ASCII letter; it must
    // arrive as it is, with nothing expanded.
    ScopedEnv value("VELNAROD_PROBE_VALUE", "值 = 1; %PATH%");
    EXPECT_EQ(probe(tmp, {program, {}})["value"], "值 = 1; %PATH%");

    // The copy carries what this process set, and a given environment is the
    // child's whole environment.
    std::vector<std::string> env = environmentCopy();
    ASSERT_NE(std::ranges::find(env, "VELNAROD_PROBE_VALUE=值 = 1; %PATH%"), env.end());
    ProcessSpec spec{program, {}};
    spec.environment = env;
    EXPECT_EQ(probe(tmp, spec)["value"], "值 = 1; %PATH%");
    // The variable is still set in this process, so a null in the next report shows that ours was
    // not mixed into the given environment.
    std::erase_if(*spec.environment,
                  [](const std::string& e) { return e.starts_with("VELNAROD_PROBE_VALUE="); });
    EXPECT_TRUE(probe(tmp, spec)["value"].is_null());
}

TEST(WindowsProcessTest, EnvironmentCopyHoldsVariablesNotDriveMemory) {
    ScopedEnv set("VELNAROD_ÜBER", "ä=ö");
    ScopedEnv empty("VELNAROD_EMPTY", "");
    const std::vector<std::string> env = environmentCopy();
    EXPECT_NE(std::ranges::find(env, "VELNAROD_ÜBER=ä=ö"), env.end());
    EXPECT_NE(std::ranges::find(env, "VELNAROD_EMPTY="), env.end());
    // Windows keeps the current folder of each drive in entries such as "=C:=C:\work", which have
    // no proper name and are not variables.
    for (const std::string& entry : env) {
        EXPECT_FALSE(entry.starts_with("=")) << entry;
    }
    // Set but empty and not set are different answers: an empty string here, nullopt after the
    // variable is removed.
    EXPECT_EQ(getEnv("VELNAROD_EMPTY"), "");
    EXPECT_EQ(getEnv("velnarod_über"), "ä=ö");  // names ignore letter case here
    ASSERT_TRUE(unsetEnv("VELNAROD_EMPTY"));
    EXPECT_EQ(getEnv("VELNAROD_EMPTY"), std::nullopt);
    // Removing a variable that does not exist succeeds, because the wanted state is already there.
    EXPECT_TRUE(unsetEnv("VELNAROD_NEVER_SET"));
}

TEST(WindowsProcessTest, StreamsAreInheritedOrOnTheNullDevice) {
    TempDir tmp;
    const std::string program = placeProbe(tmp.file("probe.exe"));
    ScopedEnv say("VELNAROD_PROBE_SAY", "said");
    const struct {
        Streams streams;
        std::string seen;
    } cases[] = {
        {Streams::Inherit, "said"}, {Streams::NullInput, "said"}, {Streams::NullDevice, ""}};
    for (const auto& c : cases) {
        // Each mode writes to a file of its own, so output from one round cannot pass for that of
        // the next.
        const std::string captured =
            tmp.file("stdout-" + std::to_string(static_cast<int>(c.streams)));
        {
            // The handles are replaced only inside these braces; the captured file is read after
            // the block ends. The null device case must leave that file empty although our own
            // output goes there.
            StdHandles handles;
            handles.toFile(STD_OUTPUT_HANDLE, captured);
            probe(tmp, {program, {}, c.streams});
        }
        EXPECT_EQ(readWholeFile(captured), c.seen) << static_cast<int>(c.streams);
    }
    // A windowed program may have some streams and not others: those it has
    // still reach the child.
    {
        StdHandles handles;
        // Input and error are taken away, and only output is left to be passed on.
        handles.set(STD_INPUT_HANDLE, nullptr);
        handles.set(STD_ERROR_HANDLE, nullptr);
        handles.toFile(STD_OUTPUT_HANDLE, tmp.file("partial"));
        probe(tmp, {program, {}, Streams::Inherit});
    }
    EXPECT_EQ(readWholeFile(tmp.file("partial")), "said");
    // With standard input on the null device a reader sees its end at once
    // (the probe gives up with 99 when it does not).
    ScopedEnv read("VELNAROD_PROBE_READ_STDIN", "1");
    for (const Streams streams : {Streams::NullInput, Streams::NullDevice}) {
        // probe also expects status 0, so a child that gave up with 99 would fail there, before
        // the text is compared.
        EXPECT_EQ(probe(tmp, {program, {}, streams})["stdin"], "");
    }
}

TEST(WindowsProcessTest, DetachedChildRunsOnItsOwn) {
    TempDir tmp;
    const std::string program = placeProbe(tmp.file("probe.exe"));
    // This test does not go through the helper, so it names the report file itself.
    ScopedEnv out("VELNAROD_PROBE_OUT", tmp.file("detached.json"));
    // The second argument has a blank in it, so the quoting of the command line is tried on the
    // detached way as well.
    ASSERT_TRUE(startDetached({program, {"notebook", tmp.file("a b.ipynb")}, Streams::NullDevice}));
    ASSERT_TRUE(waitForFile(tmp.file("detached.json")));
    // The probe writes its report in one go; a partial read retries.
    nlohmann::json report;
    // Tries up to 100 times, 20 ms apart. With false as its last argument, parse returns a
    // discarded value on bad JSON instead of throwing, and setting it back to null keeps the loop
    // going.
    for (int i = 0; i < 100 && report.is_null(); ++i) {
        report = nlohmann::json::parse(readWholeFile(tmp.file("detached.json")), nullptr, false);
        if (report.is_discarded()) {
            report = nullptr;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    EXPECT_EQ(report["args"], nlohmann::json({"notebook", tmp.file("a b.ipynb")}));
}

TEST(WindowsProcessTest, SearchPathUsesPathextButNeverBatchFiles) {
    TempDir tmp;
    placeProbe(tmp.file("tools dir/jupyter.exe"));
    placeProbe(tmp.file("later/jupyter.com"));
    test::writeWholeFile(tmp.file("tools dir/pip.cmd"), "@echo off\r\n");
    test::writeWholeFile(tmp.file("tools dir/pip.bat"), "@echo off\r\n");
    // The first entry is in quotes because Windows allows that around a folder with a blank, the
    // second is empty, and the third holds a program of the same name.
    ScopedEnv path("PATH", "\"" + tmp.file("tools dir") + "\";;" + tmp.file("later"));
    // .COM stands before .EXE, yet the .exe is expected below: folders are tried in order first,
    // and the extensions only within each folder.
    ScopedEnv pathext("PATHEXT", ".COM;.EXE;.BAT;.CMD");
    const std::string jupyter = nativePath(tmp.file("tools dir/jupyter.exe"));
    EXPECT_EQ(findOnSearchPath("jupyter"), jupyter);
    // A name that already has its extension is found too, and the result keeps the letters as they
    // were asked for, not as they are on disk.
    EXPECT_EQ(findOnSearchPath("JUPYTER.EXE"), nativePath(tmp.file("tools dir/JUPYTER.EXE")));
    // Both batch files exist and their extensions are listed in PATHEXT, so nothing but a
    // deliberate refusal gives this result.
    EXPECT_EQ(findOnSearchPath("pip"), std::nullopt);
    EXPECT_EQ(findOnSearchPath("velnarod-no-such-program"), std::nullopt);

    // A bare name starts what the search finds, with its arguments intact.
    const nlohmann::json report = probe(tmp, {"jupyter", {"notebook", "C:\\a b\\n.ipynb"}});
    EXPECT_EQ(report["args"], nlohmann::json({"notebook", "C:\\a b\\n.ipynb"}));
    // The reported path may be spelled differently from the one found, so the files are compared,
    // not the text.
    EXPECT_TRUE(
        std::filesystem::equivalent(toPath(report["exe"].get<std::string>()), toPath(jupyter)));
}

TEST(WindowsProcessTest, StartFailuresAreErrorsNamingTheProgram) {
    TempDir tmp;
    // Begins with the two letters of a Windows program but has no more of one, so the file is
    // found and fails only when it is started.
    test::writeWholeFile(tmp.file("not-a-program.exe"), "MZ but nothing else");
    ScopedEnv path("PATH", tmp.path());
    for (const std::string& program : {tmp.file("missing.exe"), tmp.file("not-a-program.exe"),
                                       std::string("velnarod-no-such-program")}) {
        const Result<int> ran = runAndWait({program, {}});
        ASSERT_FALSE(ran) << program;
        EXPECT_TRUE(ran.error().text().starts_with("start " + program + ": "))
            << ran.error().text();
        EXPECT_FALSE(startDetached({program, {}, Streams::NullDevice})) << program;
    }
}

TEST(WindowsProcessTest, ExecutablePathComesBackWhole) {
    const Result<std::string> self = executablePath();
    ASSERT_TRUE(self) << self.error().text();
    // Ties the test to the name of the test program; renaming that program means changing this
    // line.
    EXPECT_TRUE(self->ends_with("\\core_tests.exe")) << *self;

    // Programs cannot be started from beyond MAX_PATH, so the longest path
    // that can be started is the one to come back uncut.
    TempDir tmp;
    const std::string folder = nativePath(joinPath(tmp.path(), "中文 " + std::string(120, 'd')));
    // MAX_PATH counts the closing null, so 259 units are left for the path, less the folder, one
    // separator and the 4 of ".exe". A folder of 180 units gets a name of 74 letters: 180 + 1 + 74
    // + 4 = 259. Lengths are taken after widening because the limit counts UTF-16 units, not UTF-8
    // bytes. The folder must leave room for a name, as the subtraction is unsigned.
    const std::string name = std::string(MAX_PATH - 1 - widen(folder).size() - 1 - 4, 'p') + ".exe";
    const std::string program = placeProbe(joinPath(folder, name));
    // Makes sure that the path really has the greatest length before anything is concluded from
    // it.
    ASSERT_EQ(widen(program).size(), static_cast<std::size_t>(MAX_PATH - 1));
    EXPECT_EQ(probe(tmp, {program, {}})["exe"], program);
}

#endif
