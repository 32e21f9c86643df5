// Windows folders and files: the configuration folder under %AppData% and its
// fall-backs, the temporary folder, and whole-file replacement on paths that
// the ANSI code page cannot spell.

#ifdef _WIN32

#include "config/config.h"
#include "platform/files.h"
#include "platform/user_dirs.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

#include <filesystem>

#include <gtest/gtest.h>

using namespace velnarod;
using test::ScopedEnv;
using test::TempDir;

TEST(WindowsUserDirsTest, ConfigurationFolderIsUnderAppDataElseTheProfile) {
    // The output folder follows the profile even when AppData is set. An empty AppData falls back
    // to a dotted folder in the profile, and with neither variable both paths become relative.
    const struct {
        std::optional<std::string> appData, profile;
        std::string configDir, outputDir;
    } cases[] = {
        {"C:\\Users\\学生\\AppData\\Roaming", "C:\\Users\\学生",
         "C:\\Users\\学生\\AppData\\Roaming\\velnarod", "C:\\Users\\学生\\Documents\\Velnarod"},
        {"", "C:\\Users\\me", "C:\\Users\\me\\.velnarod", "C:\\Users\\me\\Documents\\Velnarod"},
        {std::nullopt, std::nullopt, ".velnarod", ".velnarod\\output"},
    };
    for (const auto& c : cases) {
        // These need names: unnamed temporaries would be destroyed at the end of their own
        // statement, before the paths are read.
        ScopedEnv appData("AppData", c.appData);
        ScopedEnv profile("USERPROFILE", c.profile);
        EXPECT_EQ(config::getConfigDir(), c.configDir);
        EXPECT_EQ(config::GetConfigFile(), c.configDir + "\\config.json");
        EXPECT_EQ(config::getDefaultOutputDir(), c.outputDir);
    }
}

TEST(WindowsUserDirsTest, TemporaryFolderFollowsTmpWithoutTrailingSeparator) {
    TempDir tmp;
    const std::string folder = tmp.file("临时 temp");
    std::filesystem::create_directories(platform::toPath(folder));
    // The variable gets one backslash more than the folder's name, and the result must come back
    // without it.
    ScopedEnv tmpVar("TMP", folder + "\\");
    EXPECT_EQ(platform::tempDir(), folder);
}

TEST(WindowsFilesTest, ReplaceFileWorksOnUnicodePathsAndLeavesNoTemporary) {
    TempDir tmp;
    const std::string dir = tmp.file("配置 folder\\velnarod");
    ASSERT_TRUE(platform::makeDirectories(dir));
    const std::string file = platform::joinPath(dir, "config.json");
    // The second content is shorter on purpose: writing its 6 bytes over the first 21 without
    // truncating would leave 15 old ones behind.
    for (const std::string bytes : {"first, longer content", "second"}) {
        ASSERT_TRUE(platform::replaceFile(file, bytes, 0600));
        EXPECT_EQ(platform::readFile(file).value_or("(unreadable)"), bytes);
    }
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(platform::toPath(dir))) {
        names.push_back(platform::fromPath(entry.path().filename()));
    }
    // The whole listing is compared, so a temporary file left under any name fails.
    EXPECT_EQ(names, std::vector<std::string>{"config.json"});

    // The parent folder does not exist and replaceFile is not expected to create it. The error
    // must still spell the folder's name correctly.
    const Status missing = platform::replaceFile(tmp.file("缺少\\config.json"), "x", 0600);
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().text().find("缺少"), std::string::npos) << missing.error().text();
}

#endif
