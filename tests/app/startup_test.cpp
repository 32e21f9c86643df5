// Runs the real velnarod program as a child process.

#include "running_child.h"
#include "startup_support.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

#include <csignal>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

using namespace velnarod::test;

namespace {

bool looksLikeLogLine(const std::string& line) {
    // "2026/12/15 14:07:09 " then the message.
    if (line.size() < 20) {
        return false;
    }
    const std::string shape = "dddd/dd/dd dd:dd:dd ";
    for (std::size_t i = 0; i < shape.size(); ++i) {
        const bool ok = shape[i] == 'd' ? std::isdigit(static_cast<unsigned char>(line[i])) != 0
                                        : line[i] == shape[i];
        if (!ok) {
            return false;
        }
    }
    return true;
}

// The environment of a start on a Chinese system whose user font folder holds
// SIMHEI.TTF, with every folder the program writes to inside `tmp`.
std::map<std::string, std::string> chineseSystemWithAFont(const TempDir& tmp) {
    std::filesystem::create_directories(tmp.file("data/fonts"));
    writeWholeFile(tmp.file("data/fonts/SIMHEI.TTF"), "");
    auto env = currentEnvironment();
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "VELNAROD_FONT_SETUP", "VELNAROD_UI_FONT"}) {
        env.erase(name);
    }
    env["LANG"] = "zh_CN.UTF-8";
    env["HOME"] = tmp.path();
    env["XDG_DATA_HOME"] = tmp.file("data");
    env["XDG_CONFIG_HOME"] = tmp.file("config");
    env["TMPDIR"] = tmp.path();
    env["QT_QPA_PLATFORM"] = "offscreen";
    return env;
}

}  // namespace

TEST(StartupTest, ConfigFolderThatCannotBeCreatedIsFatal) {
    TempDir tmp;
    // A plain file where the configuration folder's parent should be.
    writeWholeFile(tmp.file("blocked"), "not a folder");

    auto env = currentEnvironment();
    env["XDG_CONFIG_HOME"] = tmp.file("blocked");
    env["HOME"] = tmp.path();
    env["VELNAROD_FONT_SETUP"] = "done-elsewhere";
    env["QT_QPA_PLATFORM"] = "offscreen";
    const ChildResult r = runChild(VELNAROD_EXE, {}, env);

    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_EQ(r.out, "");
    ASSERT_FALSE(r.err.empty());
    ASSERT_EQ(r.err.back(), '\n');
    // The Python check comes first and speaks for itself; after it, the fatal
    // line is the last word: no window, nothing more.
    std::string rest = r.err.substr(0, r.err.size() - 1);
    const std::string line =
        rest.substr(rest.rfind('\n') == std::string::npos ? 0 : rest.rfind('\n') + 1);
    for (const std::string& earlier : messagesOf(rest.substr(0, rest.size() - line.size()))) {
        EXPECT_NE(earlier.find("Python"), std::string::npos) << r.err;
    }
    EXPECT_TRUE(looksLikeLogLine(line)) << line;
    EXPECT_EQ(line.substr(20, 31), "Failed to initialize config: mk") << line;
    EXPECT_NE(line.find(tmp.file("blocked") + "/velnarod"), std::string::npos) << line;
}

TEST(StartupTest, RestartedCopyStartsWithTheMarkerAndTheFont) {
    if (systemFontsQualify()) {
        GTEST_SKIP() << "a system font folder already holds a qualifying font";
    }
    TempDir tmp;
    const auto env = chineseSystemWithAFont(tmp);
    RunningChild launcher(VELNAROD_EXE, env);
    // Every branch of the copy's Python check names Python; the launcher never does.
    ASSERT_TRUE(launcher.waitForErr("Python")) << launcher.err();

    const std::vector<pid_t> copies = childrenOf(launcher.pid());
    ASSERT_EQ(copies.size(), 1u) << launcher.err();
    const pid_t copy = copies.front();
    EXPECT_TRUE(
        std::filesystem::equivalent("/proc/" + std::to_string(copy) + "/exe", VELNAROD_EXE));
    auto copyEnv = startEnvironmentOf(copy);
    EXPECT_EQ(copyEnv["VELNAROD_FONT_SETUP"], "completed");
    EXPECT_EQ(copyEnv["VELNAROD_UI_FONT"], tmp.file("data/fonts/SIMHEI.TTF"));
    EXPECT_EQ(copyEnv["XDG_CONFIG_HOME"], tmp.file("config"));  // the rest is ours

    // However the copy ends, the launcher reports it: here a signal ends it.
    ::kill(copy, SIGTERM);
    EXPECT_EQ(launcher.wait(), 1);
    const auto lines = messagesOf(launcher.err());
    EXPECT_EQ(lines.front(), "Using Chinese font: " + tmp.file("data/fonts/SIMHEI.TTF"));
    EXPECT_EQ(lines.back(), "Failed to restart application: signal: terminated");
}

TEST(StartupTest, LauncherEndsWithStatusOneWhenTheCopyFails) {
    if (systemFontsQualify()) {
        GTEST_SKIP() << "a system font folder already holds a qualifying font";
    }
    TempDir tmp;
    auto env = chineseSystemWithAFont(tmp);
    writeWholeFile(tmp.file("blocked"), "not a folder");
    env["XDG_CONFIG_HOME"] = tmp.file("blocked");

    const ChildResult r = runChild(VELNAROD_EXE, {}, env);
    EXPECT_EQ(r.exitStatus, 1);
    const auto lines = messagesOf(r.err);
    ASSERT_GE(lines.size(), 3u) << r.err;
    EXPECT_EQ(lines.front(), "Using Chinese font: " + tmp.file("data/fonts/SIMHEI.TTF"));
    EXPECT_EQ(lines[lines.size() - 2].rfind("Failed to initialize config: ", 0), 0u) << r.err;
    EXPECT_EQ(lines.back(), "Failed to restart application: exit status 1");
}
