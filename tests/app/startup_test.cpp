// Runs the real velnarod program as a child process.

#include "support/child_process.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>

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

} // namespace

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
    const std::string line = r.err.substr(0, r.err.size() - 1);
    EXPECT_EQ(line.find('\n'), std::string::npos) << r.err;
    EXPECT_TRUE(looksLikeLogLine(line)) << line;
    EXPECT_EQ(line.substr(20, 31), "Failed to initialize config: mk") << line;
    EXPECT_NE(line.find(tmp.file("blocked") + "/velnarod"), std::string::npos) << line;
}
