// Windows children of the services, with a real child program
// (tests/support/probe_child_win.cpp) that reports what it got.

#ifdef _WIN32

#include "child_process.h"
#include "event_loop.h"
#include "support/probe_child_win.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace velnarod;
using namespace velnarod::services;
using test::placeProbe;
using test::readWholeFile;
using test::ScopedEnv;
using test::TempDir;

namespace {

// The report the probe writes, once it is whole.
std::optional<nlohmann::json> reportIn(const std::string& file) {
    if (!std::filesystem::exists(platform::toPath(file))) {
        return std::nullopt;
    }
    const auto parsed = nlohmann::json::parse(readWholeFile(file), nullptr, false);
    if (parsed.is_discarded()) {
        return std::nullopt;
    }
    return parsed;
}

// Whether the process has ended, or does so within a few seconds.
bool endsSoon(DWORD pid) {
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (process == nullptr) {
        return true;  // gone already
    }
    const bool ended = WaitForSingleObject(process, 5000) == WAIT_OBJECT_0;
    CloseHandle(process);
    return ended;
}

// A probe that starts a sleeping copy of itself and sleeps: the grandchild's
// process id, once the probe has reported it.
DWORD startProbeWithGrandchild(ChildProcess& child, TempDir& tmp, std::chrono::seconds limit) {
    const std::string program = placeProbe(tmp.file("probe.exe"));
    ScopedEnv spawn("VELNAROD_PROBE_SPAWN", "1");
    ScopedEnv out("VELNAROD_PROBE_OUT", tmp.file("report.json"));
    child.start({.program = QString::fromStdString(program), .limit = limit});
    std::optional<nlohmann::json> report;
    test::spinUntil([&] { return (report = reportIn(tmp.file("report.json"))).has_value(); },
                    std::chrono::seconds(30));
    return report ? report->value("grandchild", DWORD{0}) : 0;
}

}  // namespace

TEST(WindowsChildProcessTest, PipedChildIsReadLineByLineInItsFolder) {
    TempDir tmp;
    const std::string program = placeProbe(tmp.file("probe.exe"));
    ScopedEnv say("VELNAROD_PROBE_SAY", "first\nsecond");
    ScopedEnv status("VELNAROD_PROBE_EXIT", "3");
    ScopedEnv out("VELNAROD_PROBE_OUT", tmp.file("report.json"));
    ScopedEnv read("VELNAROD_PROBE_READ_STDIN", "1");
    std::vector<std::string> lines;
    std::optional<Result<ChildExit>> outcome;
    ChildProcess child;
    QObject::connect(&child, &ChildProcess::lineRead,
                     [&](OutputStream stream, std::string_view line) {
                         if (stream == OutputStream::Out) {
                             lines.emplace_back(line);
                         }
                     });
    QObject::connect(&child, &ChildProcess::ended,
                     [&](const ChildEnd& end) { outcome = end.outcome; });
    child.start({.program = QString::fromStdString(program),
                 .args = {QStringLiteral("a b")},
                 .workingDirectory = QString::fromStdString(tmp.path()),
                 .limit = std::chrono::seconds(60)});
    ASSERT_TRUE(test::spinUntil([&] { return outcome.has_value(); }));
    ASSERT_TRUE(*outcome) << outcome->error().text();
    EXPECT_FALSE((*outcome)->timedOut);
    EXPECT_EQ((*outcome)->exitStatus, 3);
    EXPECT_EQ(lines, (std::vector<std::string>{"first", "second"}));
    const auto report = nlohmann::json::parse(readWholeFile(tmp.file("report.json")));
    EXPECT_EQ(report["args"], nlohmann::json::array({"a b"}));
    EXPECT_EQ(report["stdin"], "");  // standard input is the null device
}

// The job object holds the whole tree: what the child started ends with it,
// whether its deadline passes or the program stops it.
TEST(WindowsChildProcessTest, TheDeadlineEndsTheChildAndWhatItStarted) {
    TempDir tmp;
    std::optional<Result<ChildExit>> outcome;
    ChildProcess child;
    QObject::connect(&child, &ChildProcess::ended,
                     [&](const ChildEnd& end) { outcome = end.outcome; });
    const DWORD grandchild = startProbeWithGrandchild(child, tmp, std::chrono::seconds(3));
    ASSERT_NE(grandchild, 0u);
    // The probe sleeps for a minute: an outcome long before is the tree's end.
    ASSERT_TRUE(test::spinUntil([&] { return outcome.has_value(); }, std::chrono::seconds(30)));
    ASSERT_TRUE(*outcome) << outcome->error().text();
    EXPECT_TRUE((*outcome)->timedOut);
    EXPECT_TRUE(endsSoon(grandchild));
}

TEST(WindowsChildProcessTest, StoppingEndsTheChildAndWhatItStarted) {
    TempDir tmp;
    auto* child = new ChildProcess;  // deletes itself once stopped
    const DWORD grandchild = startProbeWithGrandchild(*child, tmp, std::chrono::seconds(0));
    ASSERT_NE(grandchild, 0u);
    child->stopAndRelease();
    EXPECT_TRUE(endsSoon(grandchild));
}

#endif
