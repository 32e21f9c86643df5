// Windows children of the services, with a real child program
// (tests/support/probe_child_win.cpp) that reports what it got.

#ifdef _WIN32

#include "child_process.h"
#include "event_loop.h"
#include "support/probe_child_win.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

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

#endif
