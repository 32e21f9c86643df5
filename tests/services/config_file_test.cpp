/*
 * Checks how the configuration survives its trip to disk and back. Most tests write a config.json
 * into a temporary folder, load it, change it through setters or by assigning fields, and then
 * compare the saved text or a second load with what they expect. Setters write the file
 * themselves, while a directly assigned field reaches it only with the next save, so the order of
 * these steps matters. The later tests turn to what lies around the file: temporaries, copies of
 * unreadable files, links, permissions, the folders chosen from the environment and the single
 * shared instance.
 */
#include "config/config.h"
#include "config_file.h"
#include "files.h"
#include "platform/files.h"
#include "qt_text.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "user_dirs.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <thread>

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace velnarod;
using config::Config;
using config::ProviderConfig;
using test::readWholeFile;
using test::TempDir;
using test::writeWholeFile;

namespace {

// A configuration loaded from `text` written as the folder's config.json.
std::unique_ptr<Config> loadFrom(const TempDir& dir, const std::string& text) {
    writeWholeFile(dir.file("config.json"), text);
    auto cfg = services::makeConfig(dir.path());
    // EXPECT rather than ASSERT, because the fatal macros return without a value and so can't be
    // used in a function that returns one. Load counts as successful for unreadable text too,
    // which is why the tests with broken files can use this helper.
    EXPECT_TRUE(cfg->Load());
    return cfg;
}

// The output folder depends on the user's directories, so it is compared with that of a fresh
// configuration instead of a fixed text. The Check and PythonSetup settings are not compared here;
// their own tests look at them.
bool hasDefaults(const Config& cfg) {
    const auto fresh = services::makeConfig();
    return cfg.Version == "1.0.0" && cfg.API.CurrentProvider.empty() && cfg.API.Providers.empty() &&
           cfg.Output.DefaultDir == fresh->Output.DefaultDir &&
           cfg.Output.FilenameFormat == "{project_name}_{timestamp}.ipynb" &&
           cfg.UI.Theme == "light" && cfg.GetLanguage() == "zh_CN" && cfg.UI.WindowWidth == 1200 &&
           cfg.UI.WindowHeight == 800 && cfg.UI.WindowPositionX == 100 &&
           cfg.UI.WindowPositionY == 100;
}

}  // namespace

// Load treats a missing file as success and creates both levels of the nested folder. The file
// itself appears only with the first save.
TEST(ConfigLoadTest, MissingFileGivesDefaultsAndCreatesOnlyTheFolder) {
    TempDir tmp;
    const std::string dir = tmp.file("nested/velnarod");
    Config cfg(std::make_unique<services::ConfigFile>(dir));
    ASSERT_TRUE(cfg.Load());
    EXPECT_TRUE(hasDefaults(cfg));
    EXPECT_TRUE(std::filesystem::is_directory(platform::toPath(dir)));
    EXPECT_FALSE(std::filesystem::exists(platform::toPath(cfg.GetConfigFile())));
}

// A text is taken whole or not at all. Two of these name en_US before the point where they break,
// yet the language must stay zh_CN, so no value may be applied from a text that fails to parse.
// Valid JSON that is not an object, such as the list or null, counts as broken as well.
TEST(ConfigLoadTest, BrokenFilesLeaveTheDefaults) {
    for (const std::string text :
         {"", "{\"ui\": {\"language\": \"en_US\"", "[1, 2]", "null", "{\"ui\": {}} trailing",
          "{\"ui\": {\"language\": \"en_US\",}}"}) {
        TempDir tmp;
        EXPECT_TRUE(hasDefaults(*loadFrom(tmp, text))) << text;
    }
}

TEST(ConfigLoadTest, PartialFilesKeepTheOtherDefaults) {
    TempDir tmp;
    auto cfg = loadFrom(tmp, R"({"ui": {"language": "en_US"}})");
    EXPECT_EQ(cfg->GetLanguage(), "en_US");
    // With the one loaded value put back to its default, hasDefaults can vouch for all the other
    // fields it compares.
    cfg->UI.Language = "zh_CN";
    EXPECT_TRUE(hasDefaults(*cfg));
}

// Each value is judged by itself, so a bad one costs only its own field. The height 600.5 is no
// whole number and leaves 800; the twenty-digit x position does not fit a 64-bit integer and
// leaves 100. The y position of -5 is a proper integer and is taken, negative or not. Where a
// whole section has the wrong type, as with the null output, its fields keep their defaults.
TEST(ConfigLoadTest, WrongTypesLeaveOnlyTheirOwnField) {
    TempDir tmp;
    auto cfg = loadFrom(tmp, R"({
        "version": 2,
        "api": {"current_provider": "openai", "providers": "none"},
        "output": null,
        "ui": {"theme": null, "language": "en_US", "window_width": "1024",
               "window_height": 600.5, "window_position_x": 99999999999999999999,
               "window_position_y": -5}
    })");
    EXPECT_EQ(cfg->Version, "1.0.0");
    EXPECT_EQ(cfg->API.CurrentProvider, "openai");
    EXPECT_TRUE(cfg->API.Providers.empty());
    EXPECT_EQ(cfg->Output.FilenameFormat, "{project_name}_{timestamp}.ipynb");
    EXPECT_EQ(cfg->UI.Theme, "light");
    EXPECT_EQ(cfg->GetLanguage(), "en_US");
    EXPECT_EQ(cfg->UI.WindowWidth, 1200);
    EXPECT_EQ(cfg->UI.WindowHeight, 800);
    EXPECT_EQ(cfg->UI.WindowPositionX, 100);
    EXPECT_EQ(cfg->UI.WindowPositionY, -5);
}

// Differences in case don't stop a member from being found, at the top level or deeper down:
// "WINDOW_WIDTH" sets the width to 640. The unknown member is passed over without spoiling the
// rest.
TEST(ConfigLoadTest, MemberNamesMatchExactlyThenIgnoringCase) {
    TempDir tmp;
    auto cfg = loadFrom(tmp, R"({
        "UI": {"Language": "en_US", "WINDOW_WIDTH": 640},
        "Api": {"Current_Provider": "dashscope",
                "PROVIDERS": {"dashscope": {"Enabled": true, "API_KEY": "k", "model": "qwen-plus"}}},
        "unknown": {"x": 1}
    })");
    EXPECT_EQ(cfg->GetLanguage(), "en_US");
    EXPECT_EQ(cfg->UI.WindowWidth, 640);
    EXPECT_EQ(cfg->API.CurrentProvider, "dashscope");
    // Loading does not fill in a missing api_base, so it stays empty here, whereas
    // SaveProviderConfig would look up the catalogue's address.
    EXPECT_EQ(cfg->GetProviderConfig("dashscope"), (ProviderConfig{true, "k", "", "qwen-plus"}));
}

// When a provider occurs twice, the later entry replaces the earlier one as a whole and nothing is
// merged: openai ends with the key "second" and an empty model, not gpt-4o. A disabled provider is
// hidden from GetProviderConfig but stays in the table with its key. The enabled names come out
// sorted, custom-llm before openai.
TEST(ConfigLoadTest, ProviderTableRules) {
    TempDir tmp;
    auto cfg = loadFrom(tmp, R"({"api": {"providers": {
        "openai": {"enabled": true, "api_key": "first", "model": "gpt-4o"},
        "bigmodel": {"enabled": false, "api_key": "off", "model": "glm-4"},
        "custom-llm": {"enabled": true, "api_key": "c", "api_base": "http://127.0.0.1:1/v1"},
        "openai": {"enabled": true, "api_key": "second"}
    }}})");
    EXPECT_EQ(cfg->GetProviderConfig("openai"), (ProviderConfig{true, "second", "", ""}));
    EXPECT_FALSE(cfg->GetProviderConfig("bigmodel"));
    EXPECT_EQ(cfg->API.Providers.at("bigmodel").APIKey, "off");
    EXPECT_TRUE(cfg->GetProviderConfig("custom-llm"));
    EXPECT_EQ(cfg->GetEnabledProviders(), (std::vector<std::string>{"custom-llm", "openai"}));

    // Saving must not lose entries the program would not use itself: the provider with a name of
    // its own and the key of the disabled one both have to be in the file.
    ASSERT_TRUE(cfg->Save());
    const std::string saved = readWholeFile(cfg->GetConfigFile());
    EXPECT_NE(saved.find("\"custom-llm\": {"), std::string::npos);
    EXPECT_NE(saved.find("\"api_key\": \"off\""), std::string::npos);
}

// A caller may edit what it gets without touching the configuration; a change counts only when it
// goes through SaveProviderConfig. Asking for a provider that was never saved gives an empty
// result.
TEST(ConfigLoadTest, GetProviderConfigHandsOutACopy) {
    TempDir tmp;
    Config cfg(std::make_unique<services::ConfigFile>(tmp.path()));
    cfg.SaveProviderConfig("openai", "key", "gpt-4o", "");
    auto copy = cfg.GetProviderConfig("openai");
    copy->APIKey = "changed";
    EXPECT_EQ(cfg.GetProviderConfig("openai")->APIKey, "key");
    EXPECT_FALSE(cfg.GetProviderConfig("dashscope"));
}

TEST(ConfigSaveTest, BytesMatchTheFixture) {
    TempDir tmp;
    Config cfg(std::make_unique<services::ConfigFile>(tmp.path()));
    ASSERT_TRUE(cfg.Load());
    // Set by hand because the default depends on the user's directories, which would make the
    // bytes differ from one machine to the next.
    cfg.Output.DefaultDir = "/home/学生/Documents/Velnarod";
    // Assigned straight into the table, so nothing is written yet; the setters below save the
    // whole configuration and take this entry along.
    cfg.API.Providers["openai"] = {false, "", "", "模型"};
    // The key holds the characters that JSON writers tend to treat differently: markup signs, the
    // line separator U+2028, and a byte that is not valid UTF-8. That last byte can't be stored as
    // it is, so it reads back below as the replacement character U+FFFD, while the others return
    // unchanged.
    cfg.SaveProviderConfig("bigmodel", "key&<secret>\u2028\xff", "glm-4", "");
    cfg.SetCurrentProvider("bigmodel");
    cfg.SetLanguage("en_US");

    EXPECT_EQ(readWholeFile(cfg.GetConfigFile()),
              readWholeFile(std::string(VELNAROD_TEST_DATA_DIR) + "/config/saved.json"));

    // And it reads back to the same values.
    Config again(std::make_unique<services::ConfigFile>(tmp.path()));
    ASSERT_TRUE(again.Load());
    EXPECT_EQ(again.GetProviderConfig("bigmodel")->APIKey, "key&<secret>\u2028\uFFFD");
    EXPECT_EQ(again.API.Providers.at("openai").Model, "模型");
    EXPECT_EQ(again.GetLanguage(), "en_US");
    EXPECT_EQ(again.Output.DefaultDir, "/home/学生/Documents/Velnarod");
}

TEST(ConfigSaveTest, RunConsentIsAddedAfterEverythingElseAndReadBack) {
    TempDir tmp;
    Config fresh(std::make_unique<services::ConfigFile>(tmp.path()));
    ASSERT_TRUE(fresh.Load());
    fresh.SetLanguage("en_US");
    // SetLanguage has already written the file, so this is a real saved text to measure the later
    // ones against.
    const std::string before = readWholeFile(fresh.GetConfigFile());
    auto cfg = loadFrom(tmp, before);
    EXPECT_FALSE(cfg->GetRunConsent());
    ASSERT_TRUE(cfg->Save());
    EXPECT_EQ(readWholeFile(cfg->GetConfigFile()), before);  // untouched without a consent

    // The setter writes the file without a separate Save, as the read on the next line relies on.
    cfg->SetRunConsent(true);
    const std::string saved = readWholeFile(cfg->GetConfigFile());
    const std::string tail = ",\n  \"check\": {\n    \"run_consent\": true\n  }\n}";
    // The saved text ends in a line break and a closing brace with nothing after it. Cutting those
    // two characters and adding the tail, which starts with a comma and brings its own closing
    // brace, gives exactly the old file plus one last section. Any other change to the earlier
    // bytes would fail here.
    EXPECT_EQ(saved, before.substr(0, before.size() - 2) + tail);
    // Each loadFrom overwrites config.json in the same folder, so `saved` has to be read before
    // this point.
    EXPECT_TRUE(loadFrom(tmp, saved)->GetRunConsent());
    // A value of the wrong type leaves the default.
    EXPECT_FALSE(loadFrom(tmp, R"({"check": {"run_consent": "yes"}})")->GetRunConsent());
}

// The kernel's memory limit is read from the file and written only when it is
// not the default.
TEST(ConfigSaveTest, MemoryLimitIsReadAndWrittenOnlyWhenChanged) {
    TempDir tmp;
    EXPECT_EQ(loadFrom(tmp, "{}")->Check.MemoryLimitMiB, 4096);
    auto cfg = loadFrom(tmp, R"({"check": {"memory_limit_mib": 512}})");
    EXPECT_EQ(cfg->Check.MemoryLimitMiB, 512);
    ASSERT_TRUE(cfg->Save());
    const std::string saved = readWholeFile(cfg->GetConfigFile());
    EXPECT_NE(saved.find("\"memory_limit_mib\": 512"), std::string::npos) << saved;
    // Members of the section are left out one by one: the changed limit is written, but the
    // consent, still at its default, is not.
    EXPECT_EQ(saved.find("run_consent"), std::string::npos) << saved;
    cfg->Check.MemoryLimitMiB = 4096;
    ASSERT_TRUE(cfg->Save());
    // Once the limit is back at 4096 nothing in the section differs from the defaults, so the
    // section's name disappears along with its members.
    EXPECT_EQ(readWholeFile(cfg->GetConfigFile()).find("check"), std::string::npos);
    EXPECT_EQ(loadFrom(tmp, R"({"check": {"memory_limit_mib": "big"}})")->Check.MemoryLimitMiB,
              4096);
}

// The Python chosen in Settings goes into the file only once there is one,
// so that a file written before the choice existed stays as it was.
TEST(ConfigSaveTest, ChosenPythonIsKeptOnlyOnceChosen) {
    TempDir tmp;
    auto cfg = loadFrom(tmp, "{}");
    EXPECT_EQ(cfg->GetPythonPath(), "");
    ASSERT_TRUE(cfg->Save());
    EXPECT_EQ(readWholeFile(cfg->GetConfigFile()).find("python_path"), std::string::npos);
    // Choosing a path saves at once, so the file can be read straight away.
    ASSERT_TRUE(cfg->SetPythonPath("/opt/py/bin/python3"));
    const std::string saved = readWholeFile(cfg->GetConfigFile());
    EXPECT_NE(saved.find("\"python_path\": \"/opt/py/bin/python3\""), std::string::npos) << saved;
    EXPECT_EQ(loadFrom(tmp, saved)->GetPythonPath(), "/opt/py/bin/python3");
    // A number where a path belongs leaves the empty default, which means that no Python was
    // chosen.
    EXPECT_EQ(loadFrom(tmp, R"({"check": {"python_path": 3}})")->GetPythonPath(), "");
}

// The Python set-up's settings: an old file loads and saves unchanged; only
// https addresses are taken, from the file or from the setters.
TEST(ConfigSaveTest, PythonSetupSettingsTakeOnlyHttpsAndStayOutUntilChanged) {
    TempDir tmp;
    auto cfg = loadFrom(tmp, "{}");
    ASSERT_TRUE(cfg->Save());
    // Kept to the end of the test, where the file must match it byte for byte after the settings
    // have been changed and reset.
    const std::string before = readWholeFile(cfg->GetConfigFile());
    EXPECT_EQ(before.find("python_setup"), std::string::npos) << before;
    EXPECT_TRUE(cfg->PythonSetup.PackageIndex.empty());
    EXPECT_TRUE(cfg->PythonSetup.InstallerFolder.empty());
    EXPECT_TRUE(cfg->PythonSetup.DataScienceStarter);

    const std::string tuna = "https://pypi.tuna.tsinghua.edu.cn/simple";
    const std::string huawei = "https://mirrors.huaweicloud.com/python/3.12.10/";
    ASSERT_TRUE(cfg->SetPackageIndex(tuna));
    ASSERT_TRUE(cfg->SetInstallerFolder(huawei));
    ASSERT_TRUE(cfg->SetDataScienceStarter(false));
    // Refused are other schemes, a missing scheme, an address without a host and one with a space
    // in it. A refusal must also leave the earlier value alone, which the reload below confirms by
    // finding both mirrors still set.
    for (const char* refused : {"http://pypi.example.org/simple", "https://", "ftp://x/y",
                                "https://host/with space", "pypi.org/simple"}) {
        EXPECT_FALSE(cfg->SetPackageIndex(refused)) << refused;
        EXPECT_FALSE(cfg->SetInstallerFolder(refused)) << refused;
    }
    auto again = loadFrom(tmp, readWholeFile(cfg->GetConfigFile()));
    EXPECT_EQ(again->PythonSetup, (config::PythonSetupConfig{tuna, huawei, false}));

    // All three members are present but unusable: an address that is not https, a number and a
    // text in place of a boolean. The result must equal a default set of settings, so the file is
    // held to the same address rule as the setters.
    auto plain =
        loadFrom(tmp, R"({"python_setup": {"package_index": "http://pypi.example.org/simple",)"
                      R"( "installer_folder": 7, "data_science_starter": "no"}})");
    EXPECT_EQ(plain->PythonSetup, config::PythonSetupConfig{});
    // Back to the defaults, the member leaves the file again.
    ASSERT_TRUE(again->SetPackageIndex(""));
    // An empty address is the one text without https that the setters take, because it means going
    // back to the default.
    ASSERT_TRUE(again->SetInstallerFolder(""));
    ASSERT_TRUE(again->SetDataScienceStarter(true));
    EXPECT_EQ(readWholeFile(again->GetConfigFile()), before);
}

// Keys kept in the system's secret store leave empty ones in the file, which
// says where they are; back in the file, it is as it was before. Only the one
// store there is counts.
TEST(ConfigSaveTest, KeysInTheSecretStoreAreWrittenEmpty) {
    TempDir tmp;
    auto cfg = loadFrom(tmp, "{}");
    cfg->SaveProviderConfig("openai", "sk-a", "gpt", "");
    cfg->SaveProviderConfig("bigmodel", "sk-b", "glm-4", "");
    const std::string inFile = readWholeFile(cfg->GetConfigFile());
    EXPECT_EQ(inFile.find("key_store"), std::string::npos) << inFile;

    // Changing the field only decides how the next save writes the keys; the file still holds them
    // until Save runs.
    cfg->API.KeyStore = config::kSystemKeyStore;
    ASSERT_TRUE(cfg->Save());
    const std::string saved = readWholeFile(cfg->GetConfigFile());
    EXPECT_EQ(saved.find("sk-"), std::string::npos) << saved;
    EXPECT_NE(saved.find("\"key_store\": \"system\""), std::string::npos) << saved;
    // What is loaded has its provider entries but empty keys, and has to be given them through
    // SetStoredKeys before they can be used.
    auto again = loadFrom(tmp, saved);
    ASSERT_TRUE(again->KeysInSystemStore());
    EXPECT_EQ(again->GetProviderConfig("openai")->APIKey, "");
    // Keys are matched to providers already in the table. The third one has no entry to go to and
    // must not create one, or a leftover key would bring back a provider.
    again->SetStoredKeys({{"openai", "sk-a"}, {"bigmodel", "sk-b"}, {"dashscope", "sk-c"}});
    EXPECT_EQ(again->GetProviderConfig("bigmodel")->APIKey, "sk-b");
    EXPECT_FALSE(again->GetProviderConfig("dashscope"));  // a key makes no provider
    // With the marker cleared, the keys now held in memory are written out again. Comparing with
    // the first file shows that both came back and that the key_store member is gone.
    again->API.KeyStore.clear();
    ASSERT_TRUE(again->Save());
    EXPECT_EQ(readWholeFile(again->GetConfigFile()), inFile);

    // The value must be exactly "system". Unlike member names it is matched with its case, so
    // "System" doesn't count, and neither do other names or values that are not text.
    for (const char* other : {R"("System")", R"("keychain")", "true", "null"}) {
        const std::string text = std::string(R"({"api": {"key_store": )") + other + "}}";
        EXPECT_FALSE(loadFrom(tmp, text)->KeysInSystemStore()) << text;
    }
}

#ifndef _WIN32
TEST(ConfigSaveTest, FileIsReadableByItsOwnerOnly) {
    TempDir tmp;
    Config cfg(std::make_unique<services::ConfigFile>(tmp.path()));
    cfg.SaveProviderConfig("openai", "sk-secret", "gpt-4o", "");
    struct stat st {};
    ASSERT_EQ(::stat(cfg.GetConfigFile().c_str(), &st), 0);
    // The mask drops the file type bits, which st_mode also holds, and leaves the permissions. The
    // file contains API keys, so group and others get no access.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}
#endif

// An address given by the caller is kept to the letter, trailing slash included. An empty one is
// looked up by provider name, and stays empty for a name the catalogue doesn't have, such as
// "elsewhere". Saving a provider doesn't make it the current one.
TEST(ConfigSaveTest, SaveProviderConfigFillsTheCatalogueBaseOnlyWhenEmpty) {
    TempDir tmp;
    Config cfg(std::make_unique<services::ConfigFile>(tmp.path()));
    cfg.SaveProviderConfig("dashscope", "k1", "qwen-max", "");
    cfg.SaveProviderConfig("bigmodel", "k2", "glm-4", "http://127.0.0.1:8080/v4/");
    cfg.SaveProviderConfig("elsewhere", "k3", "m", "");
    EXPECT_EQ(cfg.GetProviderConfig("dashscope")->APIBase,
              "https://dashscope.aliyuncs.com/compatible-mode/v1");
    EXPECT_EQ(cfg.GetProviderConfig("bigmodel")->APIBase, "http://127.0.0.1:8080/v4/");
    EXPECT_EQ(cfg.GetProviderConfig("elsewhere")->APIBase, "");
    EXPECT_EQ(cfg.GetCurrentProvider(), "");

    // Providers are written in the order of their names, not in the order they were added, so
    // dashscope comes second although it was saved first.
    const std::string saved = readWholeFile(cfg.GetConfigFile());
    EXPECT_LT(saved.find("\"bigmodel\""), saved.find("\"dashscope\""));
    EXPECT_LT(saved.find("\"dashscope\""), saved.find("\"elsewhere\""));
}

// The local server is one more entry of the provider table, shaped like the
// others, so a file that holds it reads the same way in an older version
// (which keeps unknown entries), and an older file reads as it did.
TEST(ConfigSaveTest, LocalServerIsAnEntryLikeTheOthers) {
    TempDir tmp;
    {
        Config cfg(std::make_unique<services::ConfigFile>(tmp.path()));
        cfg.SaveProviderConfig("openai", "sk", "gpt-4o", "");
        // The empty key is accepted and the provider still counts as enabled; the address comes
        // from the catalogue as it does for the others.
        cfg.SaveProviderConfig("local", "", "llama3", "");
        cfg.SetCurrentProvider("local");
    }
    const std::string saved = readWholeFile(tmp.file("config.json"));
    EXPECT_NE(saved.find("    \"current_provider\": \"local\",\n"), std::string::npos) << saved;
    // The expected text ends in a comma because "openai" follows "local" in the sorted table.
    EXPECT_NE(saved.find("      \"local\": {\n"
                         "        \"enabled\": true,\n"
                         "        \"api_key\": \"\",\n"
                         "        \"api_base\": \"http://127.0.0.1:11434/v1\",\n"
                         "        \"model\": \"llama3\"\n"
                         "      },\n"),
              std::string::npos)
        << saved;

    const auto cfg = loadFrom(tmp, saved);
    EXPECT_EQ(cfg->GetCurrentProvider(), "local");
    EXPECT_EQ(*cfg->GetProviderConfig("local"),
              (ProviderConfig{true, "", "http://127.0.0.1:11434/v1", "llama3"}));
    EXPECT_EQ(cfg->GetProviderConfig("openai")->APIKey, "sk");
}

TEST(ConfigSaveTest, FailedSaveLeavesNoTraceAndCreatesNoFolder) {
    TempDir tmp;
    Config cfg(std::make_unique<services::ConfigFile>(tmp.path()));
    ASSERT_TRUE(cfg.Load());
    // A folder in the way of the final rename: the save fails at its last step.
    std::filesystem::create_directories(platform::toPath(tmp.file("config.json/keep")));
    // A file can't be renamed over a folder, and the one inside keeps it from being empty. The
    // folder must survive, and the loop below finds any temporary file that the failed save did
    // not clean up.
    EXPECT_FALSE(cfg.Save());
    EXPECT_TRUE(std::filesystem::is_directory(platform::toPath(tmp.file("config.json/keep"))));
    for (const auto& entry : std::filesystem::directory_iterator(platform::toPath(tmp.path()))) {
        EXPECT_EQ(entry.path().filename(), "config.json") << "left behind: " << entry.path();
    }

    // This one is saved without having been loaded. Load creates the folder but Save does not, so
    // the missing folder is an error that names the file, and it is still missing afterwards.
    Config elsewhere(std::make_unique<services::ConfigFile>(tmp.file("missing")));
    const auto saved = elsewhere.Save();
    ASSERT_FALSE(saved);
    EXPECT_NE(saved.error().text().find("config.json"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(platform::toPath(tmp.file("missing"))));
}

namespace {

// Names in the folder other than config.json.
std::vector<std::string> othersBeside(const Config& cfg) {
    std::vector<std::string> names;
    const auto file = platform::toPath(cfg.GetConfigFile());
    for (const auto& entry : std::filesystem::directory_iterator(file.parent_path())) {
        if (entry.path().filename() != file.filename()) {
            names.push_back(platform::fromPath(entry.path().filename()));
        }
    }
    return names;
}

}  // namespace

TEST(ConfigSaveTest, CutOffFileIsKeptAsideThenReplacedByDefaultsPlusChanges) {
    TempDir tmp;
    const std::string cutOff =
        R"({"version": "9", "api": {"providers": {"openai": {"api_key": "sk-)";
    auto cfg = loadFrom(tmp, cutOff);
    // Capturing starts after the load, so the message checked below must come from the save, the
    // step that sets the old file aside.
    testing::internal::CaptureStderr();
    ASSERT_TRUE(cfg->SetCurrentProvider("openai"));
    const std::string log = testing::internal::GetCapturedStderr();

    Config again(std::make_unique<services::ConfigFile>(tmp.path()));
    ASSERT_TRUE(again.Load());
    EXPECT_EQ(again.GetCurrentProvider(), "openai");
    EXPECT_EQ(again.Version, "1.0.0");
    EXPECT_EQ(again.GetLanguage(), "zh_CN");

    // The old file, keys and all, is kept under a dated name, and the log says where.
    const auto kept = othersBeside(*cfg);
    // Fatal, since the lines below read kept[0], which an empty list doesn't have.
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_TRUE(kept[0].starts_with("config.json.invalid-")) << kept[0];
    // Only the length of the time stamp is compared, because its value depends on when the test
    // runs.
    EXPECT_EQ(kept[0].size(), std::string("config.json.invalid-20261215-104900").size()) << kept[0];
    EXPECT_EQ(readWholeFile(tmp.file(kept[0])), cutOff);
    EXPECT_NE(log.find(tmp.file(kept[0])), std::string::npos) << log;

    // Only once: the file written since is sound.
    ASSERT_TRUE(cfg->SetLanguage("en_US"));
    EXPECT_EQ(othersBeside(*cfg).size(), 1u);
}

// An empty or blank file holds nothing worth keeping, and a sound one has been read in full, so
// saving over them leaves no copy.
TEST(ConfigSaveTest, NothingIsKeptForAnEmptyFileOrASoundOne) {
    for (const std::string text : {"", " \n\t", R"({"ui": {"language": "en_US"}})"}) {
        TempDir tmp;
        auto cfg = loadFrom(tmp, text);
        ASSERT_TRUE(cfg->SetCurrentProvider("openai"));
        EXPECT_TRUE(othersBeside(*cfg).empty()) << text;
    }
}

// The names carry a time stamp in whole seconds, so two quick saves would pick the same one, and
// the second copy must not overwrite the first. The contents are sorted before comparing because
// the test doesn't depend on which name went to which file.
TEST(ConfigSaveTest, TwoUnreadableFilesInOneSecondAreBothKept) {
    TempDir tmp;
    auto first = loadFrom(tmp, "[1, 2]");
    ASSERT_TRUE(first->Save());
    auto second = loadFrom(tmp, "not json");
    ASSERT_TRUE(second->Save());
    auto kept = othersBeside(*first);
    ASSERT_EQ(kept.size(), 2u);
    std::sort(kept.begin(), kept.end());
    std::vector<std::string> texts{readWholeFile(tmp.file(kept[0])),
                                   readWholeFile(tmp.file(kept[1]))};
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts, (std::vector<std::string>{"[1, 2]", "not json"}));
}

// The setters used to drop a failed write, so the panel reported success.
TEST(ConfigSaveTest, SettersReportAFailedWriteAndKeepTheChange) {
    TempDir tmp;
    Config cfg(std::make_unique<services::ConfigFile>(tmp.path()));
    ASSERT_TRUE(cfg.Load());
    // Put in place only after the load, so that reading succeeds and each later write fails.
    std::filesystem::create_directories(platform::toPath(tmp.file("config.json/in-the-way")));
    const std::vector<std::pair<std::string, std::function<Status()>>> setters = {
        {"SetLanguage",
         [&] {
             return cfg.SetLanguage("en_US");
         }},
        {"SetCurrentProvider",
         [&] {
             return cfg.SetCurrentProvider("bigmodel");
         }},
        {"SaveProviderConfig",
         [&] {
             return cfg.SaveProviderConfig("bigmodel", "k", "glm-4", "");
         }},
    };
    for (const auto& [name, set] : setters) {
        const Status saved = set();
        ASSERT_FALSE(saved) << name;
        EXPECT_NE(saved.error().text().find("config.json"), std::string::npos) << name;
    }
    // The values stay in memory although none reached the disk, so the user's input isn't lost and
    // a later save can still write it.
    EXPECT_EQ(cfg.GetLanguage(), "en_US");
    EXPECT_EQ(cfg.GetCurrentProvider(), "bigmodel");
    EXPECT_EQ(cfg.GetProviderConfig("bigmodel"),
              (ProviderConfig{true, "k", "https://open.bigmodel.cn/api/paas/v4", "glm-4"}));
}

// A save killed between writing its temporary file and renaming it leaves
// the temporary file; the next good save clears such files away.
TEST(ConfigSaveTest, ASuccessfulSaveRemovesTemporariesOfEarlierKilledSaves) {
    TempDir tmp;
    Config cfg(std::make_unique<services::ConfigFile>(tmp.path()));
    ASSERT_TRUE(cfg.Load());
    // Suffixes of six and of eight letters and digits both count as temporaries.
    for (const std::string name : {"config.json.tmp-a1B2c3", "config.json.tmp-a1B2c3d4"}) {
        writeWholeFile(tmp.file(name), "{\"half\": ");
    }
    // Names that only resemble a temporary must stay: a suffix that is too short, one with an
    // ending after it, one belonging to another file, and a plain backup. A looser match would
    // delete the user's own files.
    const std::vector<std::string> unrelated = {"config.json.tmp-x", "config.json.tmp-a1b2c3.bak",
                                                "other.json.tmp-a1b2c3", "config.json.bak"};
    for (const std::string& name : unrelated) {
        writeWholeFile(tmp.file(name), "mine");
    }
    ASSERT_TRUE(cfg.Save());
    auto left = othersBeside(cfg);
    std::sort(left.begin(), left.end());
    auto expected = unrelated;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(left, expected);
}

// XDG_CONFIG_HOME wins when it is set; otherwise the folder is .config under HOME, and with
// neither it is a relative .velnarod. The output folder goes by HOME, as the first block shows
// with both set.
TEST(ConfigPathsTest, FoldersFollowTheUserDirectories) {
#ifndef _WIN32
    TempDir tmp;
    {
        test::ScopedEnv xdg("XDG_CONFIG_HOME", tmp.path() + "/xdg");
        test::ScopedEnv home("HOME", tmp.path() + "/home");
        EXPECT_EQ(services::configDir(), tmp.path() + "/xdg/velnarod");
        EXPECT_EQ(services::configFile(), tmp.path() + "/xdg/velnarod/config.json");
        EXPECT_EQ(services::defaultOutputDir(), tmp.path() + "/home/Documents/Velnarod");
    }
    {
        test::ScopedEnv xdg("XDG_CONFIG_HOME", std::nullopt);
        test::ScopedEnv home("HOME", tmp.path() + "/home");
        EXPECT_EQ(services::configDir(), tmp.path() + "/home/.config/velnarod");
    }
    {
        test::ScopedEnv xdg("XDG_CONFIG_HOME", std::nullopt);
        test::ScopedEnv home("HOME", std::nullopt);
        EXPECT_EQ(services::configDir(), ".velnarod");
        EXPECT_EQ(services::defaultOutputDir(), ".velnarod/output");
    }
#endif
}

TEST(ConfigSingletonTest, NewConfigCreatesOneInstanceEvenUnderConcurrentCalls) {
    TempDir tmp;
    test::ScopedEnv xdg("XDG_CONFIG_HOME", tmp.path());
#ifdef _WIN32
    test::ScopedEnv appData("AppData", tmp.path());
#endif
    std::vector<config::Config*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        // Each thread writes only its own element of a vector that is no longer resized, so no
        // lock is needed; the joins below make the results visible before they are compared.
        threads.emplace_back([&seen, i] { seen[i] = *services::NewConfig(); });
    }
    for (auto& t : threads) {
        t.join();
    }
    for (auto* c : seen) {
        EXPECT_EQ(c, seen.front());
    }
    // Written only once the instance exists. A second load would turn the language into en_US, so
    // zh_CN shows that the later call just hands out the same object.
    writeWholeFile(tmp.file("velnarod/config.json"), R"({"ui": {"language": "en_US"}})");
    EXPECT_EQ(*services::NewConfig(), seen.front());
    EXPECT_EQ(seen.front()->GetLanguage(), "zh_CN");  // not read again
}

#ifndef _WIN32
// A configuration kept elsewhere (a folder of dotfiles, say) and linked in
// stays linked: the save replaces the link's target, owner-only as ever.
TEST(ConfigFileTest, ASymbolicLinkIsWrittenThroughToItsTarget) {
    TempDir tmp;
    std::filesystem::create_directories(platform::toPath(tmp.file("dotfiles")));
    std::filesystem::create_directories(platform::toPath(tmp.file("config")));
    writeWholeFile(tmp.file("dotfiles/velnarod.json"), R"({"ui": {"language": "en_US"}})");
    const auto link = platform::toPath(tmp.file("config/config.json"));
    // A relative target is resolved from the folder that holds the link, so this leads from config
    // up and across to dotfiles.
    std::filesystem::create_symlink("../dotfiles/velnarod.json", link);

    auto cfg = services::makeConfig(tmp.file("config"));
    ASSERT_TRUE(cfg->Load());
    EXPECT_EQ(cfg->GetLanguage(), "en_US");
    ASSERT_TRUE(cfg->SetCurrentProvider("openai"));

    // symlink_status looks at the link itself, where plain status would follow it and report the
    // target as a regular file.
    EXPECT_TRUE(std::filesystem::is_symlink(std::filesystem::symlink_status(link)));
    const std::string target = readWholeFile(tmp.file("dotfiles/velnarod.json"));
    EXPECT_NE(target.find("\"current_provider\": \"openai\""), std::string::npos) << target;
    EXPECT_NE(target.find("\"language\": \"en_US\""), std::string::npos) << target;
    struct stat st {};
    ASSERT_EQ(::stat(tmp.file("dotfiles/velnarod.json").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::vector<std::string> beside;
    for (const auto& entry :
         std::filesystem::directory_iterator(platform::toPath(tmp.file("dotfiles")))) {
        beside.push_back(platform::fromPath(entry.path().filename()));
    }
    // The folder of the target must hold nothing else, so no temporary file of the save is left
    // there.
    EXPECT_EQ(beside, std::vector<std::string>{"velnarod.json"});
}

// The rename that replaces the file is made durable by syncing its folder.
TEST(ConfigFileTest, FolderSyncWorksOnAFolderAndReportsAMissingOne) {
    TempDir tmp;
    EXPECT_TRUE(services::syncFolder(services::toQ(tmp.path())));
    const Status missing = services::syncFolder(services::toQ(tmp.file("gone")));
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().text().find(tmp.file("gone")), std::string::npos)
        << missing.error().text();
}
#endif

// Every unreadable file is set aside, but only the newest five copies stay:
// a file broken at every start must not fill the folder.
TEST(ConfigFileTest, OnlyTheNewestFiveUnreadableCopiesAreKept) {
    // The limit counts the new copy too. With 4 earlier ones the total is 5 and all stay; with 5
    // the oldest goes; with 8 the copies 1 to 4 go and 5 to 8 remain beside the new one.
    const struct {
        int earlier;  // copies already there, all older than the new one
        std::vector<int> kept;
    } cases[] = {
        {0, {}},
        {4, {1, 2, 3, 4}},
        {5, {2, 3, 4, 5}},
        {8, {5, 6, 7, 8}},
    };
    for (const auto& c : cases) {
        TempDir tmp;
        // The number becomes the last digit of the day, so copy(3) is
        // config.json.invalid-20250103-120000. It has to stay a single digit for the names to sort
        // by age.
        const auto copy = [&](int i) {
            return "config.json.invalid-2025010" + std::to_string(i) + "-120000";
        };
        for (int i = 1; i <= c.earlier; ++i) {
            writeWholeFile(tmp.file(copy(i)), "old " + std::to_string(i));
        }
        // Not one of the copies, so it must neither be removed nor count towards the five.
        writeWholeFile(tmp.file("config.json.bak"), "mine");
        auto cfg = loadFrom(tmp, "not json");
        ASSERT_TRUE(cfg->Save());

        auto left = othersBeside(*cfg);
        std::sort(left.begin(), left.end());
        std::vector<std::string> expected;
        for (int i : c.kept) {
            expected.push_back(copy(i));
        }
        expected.push_back("config.json.bak");
        std::sort(expected.begin(), expected.end());
        // One more than expected, for the copy just made. Its name isn't known beforehand, so it
        // is checked apart and then taken off the list. It is the last entry, as "bak" sorts
        // before "invalid".
        ASSERT_EQ(left.size(), expected.size() + 1) << c.earlier;
        const std::string newest = left.back();  // this year's name sorts last
        EXPECT_GT(newest, copy(9));
        EXPECT_EQ(readWholeFile(tmp.file(newest)), "not json");
        left.pop_back();
        EXPECT_EQ(left, expected) << c.earlier;
    }
}
