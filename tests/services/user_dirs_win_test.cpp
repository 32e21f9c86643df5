// Windows folders and files: the configuration folder under %AppData% and its
// fall-backs, the temporary folder, and whole-file replacement on paths that
// the ANSI code page cannot spell.

#ifdef _WIN32

#include "files.h"
#include "platform/files.h"
#include "qt_text.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "user_dirs.h"

#include <filesystem>

#include <gtest/gtest.h>

using namespace velnarod;
using test::ScopedEnv;
using test::TempDir;

TEST(WindowsUserDirsTest, ConfigurationFolderIsUnderAppDataElseTheProfile) {
    // An empty AppData counts as unset: the second row falls back to .velnarod in the profile
    // folder. The output folder depends on the profile alone, so it stays under Documents in both
    // of the first rows. With neither variable the paths become relative, and the output goes
    // inside the configuration folder.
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
        ScopedEnv appData("AppData", c.appData);
        ScopedEnv profile("USERPROFILE", c.profile);
        EXPECT_EQ(services::configDir(), c.configDir);
        EXPECT_EQ(services::configFile(), c.configDir + "\\config.json");
        EXPECT_EQ(services::defaultOutputDir(), c.outputDir);
    }
}

TEST(WindowsUserDirsTest, TemporaryFolderFollowsTmpWithoutTrailingSeparator) {
    TempDir tmp;
    const std::string folder = tmp.file("临时 temp");
    std::filesystem::create_directories(platform::toPath(folder));
    // The separator is added on purpose: callers get the folder without it, whichever way TMP is
    // spelled.
    ScopedEnv tmpVar("TMP", folder + "\\");
    EXPECT_EQ(services::tempDir(), folder);
}

TEST(WindowsFilesTest, ReplaceFileWorksOnUnicodePathsAndLeavesNoTemporary) {
    TempDir tmp;
    const std::string dir = tmp.file("配置 folder\\velnarod");
    // Neither of the two levels exists yet in the new temporary folder, so both have to be made.
    ASSERT_TRUE(services::makeFolder(services::toQ(dir)));
    const std::string file = platform::joinPath(dir, "config.json");
    // The first round creates the file and the second replaces it. The second text is shorter, so
    // writing over the old file without truncating it would leave a tail of the first and fail the
    // comparison.
    for (const std::string bytes : {"first, longer content", "second"}) {
        ASSERT_TRUE(services::replaceFile(services::toQ(file), bytes, services::kOwnerOnly));
        EXPECT_EQ(services::readFile(services::toQ(file)).value_or("(unreadable)"), bytes);
    }
    // The whole folder is listed, so a leftover would be noticed under any name.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(platform::toPath(dir))) {
        names.push_back(platform::fromPath(entry.path().filename()));
    }
    EXPECT_EQ(names, std::vector<std::string>{"config.json"});

    // The parent folder was never made, so the replacement must fail rather than create it, and
    // the error must still spell the Chinese folder name correctly.
    const Status missing = services::replaceFile(services::toQ(tmp.file("缺少\\config.json")), "x",
                                                 services::kOwnerOnly);
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().text().find("缺少"), std::string::npos) << missing.error().text();
}

#endif
