/*
 * Checks the translation layer from its files upwards: the embedded JSON catalogues, the Catalogue
 * that loads and searches them, the mapping of locale names, and the process-wide T and Tf. The
 * file tests read the real embedded bytes through embedded(), while the Catalogue tests pass in
 * FakeFiles as the reader so that they can supply broken or absent files. The translation tests
 * share one initialised state, so their fixture puts English back after each test. Behaviour
 * before the first Init needs an untouched process, so that check runs in a child which reports
 * through its exit code.
 */
#include "i18n/catalogue.h"
#include "i18n/i18n.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace velnarod;
using i18n::T;
using i18n::Tf;

namespace {

const std::vector<std::string> expectedKeys = {"app.title",
                                               "tab.workbench",
                                               "tab.settings",
                                               "form.projectName",
                                               "form.taskDescription",
                                               "form.provider",
                                               "form.apiKey",
                                               "form.apiBase",
                                               "form.model",
                                               "form.language",
                                               "button.generate",
                                               "button.export",
                                               "button.preview",
                                               "button.saveConfig",
                                               "status.ready",
                                               "status.connecting",
                                               "status.generating",
                                               "status.complete",
                                               "status.failed",
                                               "error.enterTaskDesc",
                                               "error.configureProvider",
                                               "error.providerNotFound",
                                               "error.selectProvider",
                                               "error.enterApiKey",
                                               "error.enterModel",
                                               "error.selectModel",
                                               "error.previewFailed",
                                               "error.jupyterNotFound",
                                               "error.saveConfig",
                                               "success.saved",
                                               "success.generated",
                                               "success.exported",
                                               "preview.title",
                                               "preview.cellsCount",
                                               "preview.cellItem",
                                               "preview.moreCells",
                                               "placeholder.projectName",
                                               "placeholder.taskDesc",
                                               "placeholder.apiKey",
                                               "placeholder.apiBase",
                                               "placeholder.model",
                                               "placeholder.selectOne",
                                               "tooltip.revealPassword",
                                               "project.defaultName",
                                               "project.defaultFileName",
                                               "dialog.title.success",
                                               "dialog.title.error",
                                               "dialog.title.info",
                                               "provider.openai",
                                               "provider.bailian",
                                               "provider.zhipu",
                                               "language.english",
                                               "language.chinese",
                                               "cell.type.markdown",
                                               "cell.type.code",
                                               "section.input",
                                               "section.actions",
                                               "section.provider",
                                               "section.language",
                                               "button.check",
                                               "button.cancelCheck",
                                               "button.repair",
                                               "button.repairCell",
                                               "button.install",
                                               "check.title",
                                               "check.progress",
                                               "check.cellItem",
                                               "check.imageName",
                                               "status.checkStarting",
                                               "status.checking",
                                               "status.checkPassed",
                                               "status.checkFoundFailures",
                                               "status.checkCancelled",
                                               "status.checkTimedOut",
                                               "status.repairing",
                                               "status.installing",
                                               "dialog.title.runConsent",
                                               "dialog.runConsent",
                                               "error.noPython",
                                               "error.checkModulesMissing",
                                               "error.checkFailed",
                                               "error.repairFailed",
                                               "error.repairNoCode",
                                               "error.installFailed",
                                               "button.cancel",
                                               "status.writing",
                                               "status.cancelled",
                                               "preview.cutOff",
                                               "success.cutOff",
                                               "advice.checkApiKey",
                                               "advice.checkApiBase",
                                               "advice.rateLimited",
                                               "advice.rateLimitedLater",
                                               "advice.serverError",
                                               "advice.unreachable",
                                               "advice.timeout",
                                               "advice.redirected",
                                               "prompt.followUp",
                                               "prompt.followUpCellsLeftOut",
                                               "status.thinking",
                                               "status.retryWaiting",
                                               "status.completeTokens",
                                               "success.tokens",
                                               "reasoning.title",
                                               "reasoning.show",
                                               "advice.noBalance",
                                               "advice.thoughtOnly",
                                               "advice.wrongParameters",
                                               "advice.pipUnreachable",
                                               "advice.pipNoSuchPackage",
                                               "advice.pipRefused",
                                               "setup.mirror.tuna",
                                               "setup.mirror.aliyun",
                                               "setup.mirror.ustc",
                                               "setup.mirror.tencent",
                                               "setup.index.pypi",
                                               "setup.index.custom",
                                               "setup.title",
                                               "setup.intro",
                                               "setup.planInstall",
                                               "setup.planVenv",
                                               "setup.packages",
                                               "setup.indexLabel",
                                               "setup.customIndexLabel",
                                               "setup.badIndex",
                                               "setup.starter",
                                               "setup.start",
                                               "setup.cancel",
                                               "setup.close",
                                               "setup.details",
                                               "setup.progress",
                                               "setup.output",
                                               "setup.running",
                                               "setup.ready",
                                               "setup.failed",
                                               "setup.cancelled",
                                               "provider.local",
                                               "form.localServer",
                                               "form.otherModel",
                                               "placeholder.otherModel",
                                               "button.refreshModels",
                                               "button.testConnection",
                                               "models.listing",
                                               "models.listed",
                                               "models.listFailed",
                                               "connection.testing",
                                               "connection.ok",
                                               "connection.failed",
                                               "connection.confirmPlainHttp",
                                               "dialog.title.plainHttp",
                                               "dialog.plainHttp",
                                               "error.apiKeyControl",
                                               "button.applyRepair",
                                               "button.discardRepair",
                                               "check.repairProposal",
                                               "check.repairDiffHelp",
                                               "status.repairProposed",
                                               "status.repairDiscarded",
                                               "button.installFor",
                                               "dialog.title.installConsent",
                                               "dialog.installConsent",
                                               "tab.history",
                                               "dialog.title.confirm",
                                               "history.search",
                                               "history.searchPlaceholder",
                                               "history.empty",
                                               "history.columnVersion",
                                               "history.columnTask",
                                               "history.columnModel",
                                               "history.columnCells",
                                               "history.columnCheck",
                                               "history.checkPassed",
                                               "history.checkFailed",
                                               "history.checkUnchecked",
                                               "history.damaged",
                                               "history.indexDamaged",
                                               "history.open",
                                               "history.rename",
                                               "history.renamePrompt",
                                               "history.delete",
                                               "history.confirmDeleteProject",
                                               "history.confirmDeleteVersion",
                                               "history.failed",
                                               "history.openFailed",
                                               "history.saveFailed",
                                               "status.findingPython",
                                               "dialog.title.noPython",
                                               "dialog.noPython",
                                               "dialog.noPythonBase",
                                               "dialog.title.choosePython",
                                               "button.setUpPython",
                                               "button.choosePython",
                                               "button.browsePython",
                                               "button.setUpPythonJupyter",
                                               "section.python",
                                               "form.pythonInUse",
                                               "form.pythonModules",
                                               "form.otherPythons",
                                               "python.searching",
                                               "python.none",
                                               "python.inUse",
                                               "python.moduleState",
                                               "python.present",
                                               "python.absent",
                                               "python.option",
                                               "python.problem.tooOld",
                                               "python.problem.missing",
                                               "python.problem.noAnswer",
                                               "python.origin.programFolder",
                                               "python.origin.chosen",
                                               "python.origin.ownEnvironment",
                                               "python.origin.registry",
                                               "python.origin.launcher",
                                               "python.origin.conda",
                                               "python.origin.searchPath",
                                               "form.followUp",
                                               "placeholder.followUp",
                                               "button.followUp",
                                               "button.undo",
                                               "error.enterFollowUp",
                                               "history.repaired",
                                               "form.secretStore",
                                               "note.secretStore",
                                               "note.secretStoreChecking",
                                               "note.secretStoreUnreachable",
                                               "note.secretStoreNotBuiltIn",
                                               "error.keysLoading",
                                               "error.keysUnreachable",
                                               "error.secretStoreSave"};

// Gives the bytes of one embedded catalogue exactly as stored, line ends included. A file that
// cannot be read is recorded as a test failure and yields an empty string.
std::string embedded(const std::string& language) {
    auto bytes = i18n::readEmbeddedFile("lang/" + language + ".json");
    // This has to be EXPECT, not ASSERT: a fatal assertion returns without a value, which does not
    // compile in a function that returns a string.
    EXPECT_TRUE(bytes) << language;
    return bytes ? std::string(*bytes) : std::string();
}

// The conversions of a text in order, "%%" excluded.
std::string conversions(const std::string& text) {
    // Collects every percent sign together with the character after it, two characters per
    // conversion and with no separator. For example, "%d. [%s]\n" gives "%d%s".
    std::string out;
    // The bound is written as i + 1 < size so that there is a character after the percent sign to
    // take. It also avoids the wrap-around that size() - 1 would give for an empty text. A percent
    // sign at the very end is therefore not collected.
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == '%') {
            out += text.substr(i, 2);
            // Steps over the second character of the pair, so that it is not examined as the start
            // of another conversion.
            ++i;
        }
    }
    return out;
}

}  // namespace

TEST(CatalogueFilesTest, BothHoldTheSameKeysInOrderWithMatchingPlaceholders) {
    // An ordered_json keeps the keys in the order of the file. The plain json type sorts them by
    // name, and the comparison with the expected order would then mean nothing.
    const auto english = nlohmann::ordered_json::parse(embedded("en_US"));
    const auto chinese = nlohmann::ordered_json::parse(embedded("zh_CN"));
    std::vector<std::string> englishKeys, chineseKeys;
    for (const auto& [key, value] : english.items()) {
        englishKeys.push_back(key);
    }
    for (const auto& [key, value] : chinese.items()) {
        chineseKeys.push_back(key);
    }
    // Both files are compared with the fixed list and not just with each other, so a key dropped
    // from both at once is still noticed.
    EXPECT_EQ(englishKeys, expectedKeys);
    EXPECT_EQ(chineseKeys, expectedKeys);
    for (const std::string& key : expectedKeys) {
        // A missing key turns into an empty string here, so the check below covers both an absent
        // entry and an empty translation.
        const auto en = english.value(key, std::string());
        const auto zh = chinese.value(key, std::string());
        EXPECT_FALSE(en.empty() || zh.empty()) << key;
        const std::string used = conversions(en);
        // The sequence has to match and not just the set of conversions, because Tf hands out its
        // arguments from left to right. A translation that put %s before %d would receive the
        // number where the text belongs.
        EXPECT_EQ(used, conversions(zh)) << key;
        // The string holds two characters per conversion, hence the step of two. A width or
        // precision is refused by this as well: "%5d" is collected as "%5", which is neither of
        // the two allowed forms.
        for (std::size_t i = 0; i < used.size(); i += 2) {
            EXPECT_TRUE(used.substr(i, 2) == "%s" || used.substr(i, 2) == "%d") << key;
        }
    }
}

TEST(CatalogueFilesTest, StoredAsUtf8WithCrlfLineEnds) {
    for (const std::string language : {"en_US", "zh_CN"}) {
        // The raw bytes are examined, not the parsed JSON, since a parser skips the white space
        // that this test is about.
        const std::string bytes = embedded(language);
        ASSERT_GE(bytes.size(), 2u);
        // These three bytes are the UTF-8 byte order mark, which the files must not begin with.
        EXPECT_NE(bytes.substr(0, 3), "\xEF\xBB\xBF") << language;
        // The file ends with the closing brace and exactly one line end; a further blank line
        // would change the last three bytes.
        EXPECT_EQ(bytes.substr(bytes.size() - 3), "}\r\n") << language;
        // The opening brace stands on a line of its own and the first key is indented by two
        // spaces.
        EXPECT_EQ(bytes.substr(0, 5), "{\r\n  ") << language;
        for (std::size_t i = bytes.find('\n'); i != std::string::npos;
             i = bytes.find('\n', i + 1)) {
            // Visits each line feed and asks for a carriage return just before it, so one line
            // saved with a bare line feed is enough to fail. The assertion stops at the first such
            // place and reports its byte offset, which saves a message for every line when the
            // whole file was converted.
            ASSERT_EQ(bytes[i - 1], '\r') << language << " at byte " << i;
        }
    }
}

TEST(CatalogueFilesTest, FixedTextsAreWordForWord) {
    // This goes through parseMessages, the program's own parser, so the texts are compared in the
    // form that comes out of it, with JSON escapes already resolved.
    const auto en = i18n::parseMessages(embedded("en_US"));
    const auto zh = i18n::parseMessages(embedded("zh_CN"));
    // Both results are dereferenced below, so the test has to stop here if either file failed to
    // parse.
    ASSERT_TRUE(en && zh);
    using Rows = std::vector<std::pair<std::string, std::string>>;
    // A fatal assertion inside the lambda leaves only the lambda. A missing key thus ends the
    // check of that one table, while the table of the other language is still gone through.
    const auto expectTexts = [](const i18n::Messages& messages, const Rows& rows) {
        for (const auto& [key, text] : rows) {
            const auto found = messages.find(key);
            // Stops before found->second is read, which would be invalid for the end iterator.
            ASSERT_NE(found, messages.end()) << key;
            EXPECT_EQ(found->second, text) << key;
        }
    };
    // The comparison is exact, including trailing line feeds, punctuation and conversions. Keys
    // that are not in the table are not checked here, so their wording may change without touching
    // this test; changing one of these texts means changing the row too.
    expectTexts(*en,
                {{"app.title", "Velnarod - Graduation Project Assistant"},
                 {"status.ready", "Ready"},
                 {"status.connecting", "Connecting to AI service..."},
                 {"status.generating", "Generating..."},
                 {"status.complete", "Generation complete!"},
                 {"status.failed", "Generation failed"},
                 {"error.enterTaskDesc", "Please enter task description"},
                 {"error.configureProvider", "Please configure AI provider in Settings tab first"},
                 {"error.providerNotFound", "Provider configuration not found"},
                 {"error.selectProvider", "Please select a provider"},
                 {"error.enterApiKey", "Please enter API key"},
                 {"error.enterModel", "Please enter model name"},
                 {"error.selectModel", "Please select a model"},
                 {"error.previewFailed", "Preview failed"},
                 {"error.jupyterNotFound",
                  "Cannot start Jupyter, please ensure Jupyter Notebook is installed"},
                 {"error.saveConfig", "Could not save the settings"},
                 {"success.saved", "Configuration saved!"},
                 {"success.generated", "Notebook generated successfully!"},
                 {"success.exported", "Notebook saved to:\n%s"},
                 {"dialog.title.success", "Success"},
                 {"dialog.title.error", "Error"},
                 {"dialog.title.info", "Information"},
                 {"preview.cellsCount", "Notebook contains %d cells:\n\n"},
                 {"preview.cellItem", "%d. [%s]\n"},
                 {"cell.type.markdown", "Markdown"},
                 {"cell.type.code", "Code"},
                 {"project.defaultName", "AI Project"},
                 {"project.defaultFileName", "AI_Project"},
                 {"provider.openai", "OpenAI"},
                 {"provider.bailian", "BaiLian"},
                 {"provider.zhipu", "ZhiPu"},
                 {"language.english", "English"},
                 {"language.chinese", "中文"}});
    // A smaller selection than the English one. Several rows show texts that are the same in both
    // languages on purpose: each language is named in its own script, and the cell line consists
    // of conversions and punctuation only.
    expectTexts(*zh, {{"app.title", "Velnarod - 毕业设计助手"},
                      {"provider.openai", "OpenAI"},
                      {"provider.bailian", "百炼"},
                      {"provider.zhipu", "智谱"},
                      {"success.exported", "笔记本已保存至：\n%s"},
                      {"preview.cellsCount", "笔记本包含 %d 个单元格：\n\n"},
                      {"preview.cellItem", "%d. [%s]\n"},
                      {"language.english", "English"},
                      {"language.chinese", "中文"}});
}

namespace {

// The order is the order of loading. The tests below rely on English coming first, since it is the
// fallback and has to be in place even when the Chinese file turns out to be bad.
constexpr std::string_view bothLanguages[] = {"en_US", "zh_CN"};

// Catalogue files served from memory; a missing entry cannot be read.
struct FakeFiles {
    // Maps a full path such as "lang/en_US.json" to the content of that file.
    std::map<std::string, std::string> files;
    // Holds the requested paths in order. Failed requests are included, which lets a test see how
    // far loading got before it stopped.
    std::vector<std::string> asked;

    // The returned function refers to this object and hands out views into the strings of the map.
    // The FakeFiles object therefore has to outlive the reader, and an entry must not be changed
    // or removed while a view of it is in use.
    i18n::FileReader reader() {
        return [this](const std::string& path) -> Result<std::string_view> {
            // Recorded before the search, so a path that is not in the map is counted as well.
            asked.push_back(path);
            const auto it = files.find(path);
            if (it == files.end()) {
                // The failure test compares the start of this message, "open " followed by the
                // path and a colon, so the wording here and the expected causes in that test
                // belong together.
                return fail("open " + path + ": file does not exist");
            }
            return std::string_view(it->second);
        };
    }
};

}  // namespace

TEST(CatalogueTest, LookupFallsBackToEnglishThenToTheKey) {
    FakeFiles fake;
    // The keys are chosen to reach each step of the search: "a" is in both files, "b" only in the
    // English one, and "c" in neither.
    fake.files = {{"lang/en_US.json", R"({"a": "A", "b": "B"})"},
                  {"lang/zh_CN.json", R"({"a": "甲"})"}};
    i18n::Catalogue catalogue;
    ASSERT_TRUE(catalogue.load(bothLanguages, fake.reader()));
    // Each file is read once, in the order of bothLanguages.
    EXPECT_EQ(fake.asked, (std::vector<std::string>{"lang/en_US.json", "lang/zh_CN.json"}));
    EXPECT_EQ(catalogue.lookup("zh_CN", "a"), "甲");
    // The Chinese catalogue is loaded but lacks "b", so the English text is used.
    EXPECT_EQ(catalogue.lookup("zh_CN", "b"), "B");
    // With neither catalogue holding "c", the key itself comes back, so a forgotten text shows up
    // by its name.
    EXPECT_EQ(catalogue.lookup("zh_CN", "c"), "c");
    EXPECT_EQ(catalogue.lookup("", "a"), "A");
    // A language without a catalogue of its own is no error in a lookup; the search goes on to
    // English, just as it does for a single missing key.
    EXPECT_EQ(catalogue.lookup("fr_FR", "b"), "B");
}

TEST(CatalogueTest, LoadStopsAtTheFirstBadFileAndKeepsTheEarlierOnes) {
    struct Case {
        // The first two fields are file contents, error is the whole outer message, and causeStart
        // is only the beginning of the cause. What follows in the cause, such as a parse position,
        // comes from the JSON library and is left open.
        std::string english, chinese, error, causeStart;
    };
    const std::string good = R"({"a": "A"})";
    // The rows cover a file that cannot be read, broken JSON, JSON that is not an object, and
    // values that are not strings, first in the Chinese file and then, for the first two kinds, in
    // the English one.
    const std::vector<Case> cases = {
        {good, "", "failed to load language file zh_CN", "open lang/zh_CN.json: "},
        {good, "{\"a\": ", "failed to parse language file zh_CN", "[json.exception.parse_error"},
        {good, "[\"a\"]", "failed to parse language file zh_CN", "expected a JSON object"},
        {good, R"({"a": {"b": "c"}})", "failed to parse language file zh_CN", "the value of \"a\""},
        {good, R"({"a": 1})", "failed to parse language file zh_CN", "the value of \"a\""},
        {"", good, "failed to load language file en_US", "open lang/en_US.json: "},
        {"nonsense", good, "failed to parse language file en_US", "[json.exception.parse_error"},
    };
    for (const Case& c : cases) {
        FakeFiles fake;
        // An empty text stands for a file that does not exist: it gets no entry, so the reader
        // fails for its path. It does not mean a file of zero length.
        if (!c.english.empty()) {
            fake.files["lang/en_US.json"] = c.english;
        }
        if (!c.chinese.empty()) {
            fake.files["lang/zh_CN.json"] = c.chinese;
        }
        i18n::Catalogue catalogue;
        const Status loaded = catalogue.load(bothLanguages, fake.reader());
        ASSERT_FALSE(loaded) << c.error;
        // This is the outer message alone, which names the language; the reason is one level down
        // in the cause, and the next lines look at it there.
        EXPECT_EQ(loaded.error().message(), c.error);
        ASSERT_NE(loaded.error().cause(), nullptr);
        // Searching backwards from position 0 can match only at the very start, so a result of 0
        // means that the message begins with causeStart.
        EXPECT_EQ(loaded.error().cause()->message().rfind(c.causeStart, 0), 0u)
            << loaded.error().text();
        // English loaded first survives a Chinese failure; an English
        // failure stops before Chinese is even read.
        const bool englishFailed = c.error.ends_with("en_US");
        // When the Chinese file is bad, the English "A" answers for zh_CN. When the English file
        // is bad, nothing is loaded and the key "a" comes back, even though the Chinese content of
        // that row is good.
        EXPECT_EQ(catalogue.lookup("zh_CN", "a"), englishFailed ? "a" : "A");
        EXPECT_EQ(fake.asked.size(), englishFailed ? 1u : 2u);
    }
}

TEST(LocaleNameTest, MapsLocaleNamesToSupportedCodes) {
    // Only the part before the first hyphen or underscore decides, compared without regard to
    // case, and it has to be exactly "zh" or "en". The region is ignored, so "zh-TW" and
    // "zh-Hant-TW" both give zh_CN and "en-GB" gives en_US. Longer names that merely begin alike,
    // such as "eng-US", "zho-CN" and "english", give an empty code, as do names with nothing
    // before the separator.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"zh-CN", "zh_CN"}, {"zh_CN", "zh_CN"}, {"zh-TW", "zh_CN"}, {"zh-Hant-TW", "zh_CN"},
        {"zh-SG", "zh_CN"}, {"ZH", "zh_CN"},    {"zh_", "zh_CN"},   {"EN-us", "en_US"},
        {"en-GB", "en_US"}, {"en_US", "en_US"}, {"en", "en_US"},    {"en-US-x-private", "en_US"},
        {"fr-FR", ""},      {"fr", ""},         {"eng-US", ""},     {"zho-CN", ""},
        {"e", ""},          {"", ""},           {"_CN", ""},        {"-", ""},
        {"english", ""},
    };
    for (const auto& [name, code] : cases) {
        // The quotes around the name make an empty or blank one visible in a failure message.
        EXPECT_EQ(i18n::normalizeLocale(name), code) << '"' << name << '"';
    }
}

TEST(LocaleNameTest, OnlyTheExactCodesAreSupported) {
    // Unlike normalizeLocale, this check forgives nothing: case, separator and a trailing space
    // all count. A name from outside, such as "zh-CN", has to be normalized before it can pass.
    EXPECT_TRUE(i18n::isLanguageSupported("en_US"));
    EXPECT_TRUE(i18n::isLanguageSupported("zh_CN"));
    for (const std::string code :
         {"", "zh_cn", "zh-CN", "ZH_CN", "en", "en_GB", "en_US ", "fr_FR"}) {
        EXPECT_FALSE(i18n::isLanguageSupported(code)) << '"' << code << '"';
    }
}

// Init runs once per process; these tests share that one run and pick their
// language explicitly.
class TranslationTest : public testing::Test {
protected:
    // Only the first call in the process sets the language; for later tests Init merely succeeds.
    // The tests therefore cannot rely on it to bring them back to English.
    void SetUp() override { ASSERT_TRUE(i18n::Init("en_US")); }
    // Puts the shared language back, because the setting belongs to the process and not to the
    // fixture. Without this, a test that ends in Chinese would hand that language to whichever
    // test runs next.
    void TearDown() override { ASSERT_TRUE(i18n::SetLanguage("en_US")); }
};

TEST_F(TranslationTest, LooksUpTheCurrentLanguage) {
    ASSERT_TRUE(i18n::SetLanguage("zh_CN"));
    EXPECT_EQ(T("app.title"), "Velnarod - 毕业设计助手");
    // A key that neither catalogue holds is returned unchanged, also while a language other than
    // English is current.
    EXPECT_EQ(T("no.such.key"), "no.such.key");
    ASSERT_TRUE(i18n::SetLanguage("en_US"));
    EXPECT_EQ(T("app.title"), "Velnarod - Graduation Project Assistant");
    EXPECT_EQ(T(""), "");
}

TEST_F(TranslationTest, SetLanguageRefusesOtherSpellingsAndKeepsTheCurrentOne) {
    // Starts from Chinese, not from the English that the fixture sets, so that a refused call
    // which fell back to the default would be noticed.
    ASSERT_TRUE(i18n::SetLanguage("zh_CN"));
    // "en-US" and "en_us" are refused even though normalizeLocale would accept them: SetLanguage
    // takes exact codes only.
    for (const std::string code : {"en-US", "en_us", "", "fr_FR"}) {
        const Status set = i18n::SetLanguage(code);
        ASSERT_FALSE(set) << code;
        EXPECT_EQ(set.error().text(), "language " + code + " is not supported");
        // Both the texts and the reported code are checked after each refusal, since the two could
        // otherwise drift apart.
        EXPECT_EQ(T("status.ready"), "就绪");
        EXPECT_EQ(i18n::CurrentLanguage(), "zh_CN");
    }
    // Choosing the language that is already current counts as success.
    EXPECT_TRUE(i18n::SetLanguage("zh_CN"));
    EXPECT_EQ(T("status.ready"), "就绪");
    EXPECT_TRUE(i18n::SetLanguage("en_US"));
    EXPECT_EQ(i18n::CurrentLanguage(), "en_US");
}

TEST_F(TranslationTest, TfFormatsPrintfStyleAndSurvivesMismatchedArguments) {
    // The path holds "% d", which printf itself would read as a conversion with a space flag. It
    // has to come out untouched, so inserted text must not be scanned for conversions a second
    // time. The Chinese characters show that UTF-8 arguments pass through whole.
    const std::string path = "C:\\Users\\李雷\\100% done.ipynb";
    EXPECT_EQ(Tf("success.exported", path), "Notebook saved to:\n" + path);
    // The double line feed belongs to the catalogue text, not to Tf.
    EXPECT_EQ(Tf("preview.cellsCount", 3), "Notebook contains 3 cells:\n\n");
    EXPECT_EQ(Tf("preview.cellItem", 2, "Code"), "2. [Code]\n");
    // The key itself is the format when no catalogue has it.
    EXPECT_EQ(Tf("missing %s key", "x"), "missing x key");
    // Missing arguments stay visible; surplus ones are dropped.
    EXPECT_EQ(Tf("preview.cellItem", 7), "7. [%s]\n");
    // With no arguments at all, the text comes back with both of its conversions still in place.
    EXPECT_EQ(Tf("preview.cellItem"), "%d. [%s]\n");
    // The text "Ready" has no conversion, so neither argument has a place to go.
    EXPECT_EQ(Tf("status.ready", 1, "two"), "Ready");
    // An argument of the wrong kind is printed in its ordinary form.
    EXPECT_EQ(Tf("preview.cellItem", "one", 2), "one. [2]\n");
    // A percent sign that starts no known conversion is kept as it is, both in the middle of a
    // text and at its very end.
    EXPECT_EQ(Tf("broken % text %"), "broken % text %");
    ASSERT_TRUE(i18n::SetLanguage("zh_CN"));
    // The same key and argument follow the language change, so Tf takes its format from the
    // current language just as T does.
    EXPECT_EQ(Tf("success.exported", path), "笔记本已保存至：\n" + path);
}

TEST_F(TranslationTest, ReadersSeeOneLanguageOrTheOtherWhileItChanges) {
    // Both variables are shared by the two threads, hence the atomics: done tells the reader to
    // stop, and torn counts the texts that belong to neither language.
    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    // Looks up the same key over and over while the main thread switches languages. The text is
    // copied into a local string first, so that both comparisons look at the same result and a
    // switch between them cannot cause a false count.
    std::thread reader([&] {
        while (!done.load()) {
            const std::string text = T("status.ready");
            if (text != "Ready" && text != "就绪") {
                ++torn;
            }
        }
    });
    for (int i = 0; i < 2000; ++i) {
        // Even rounds choose Chinese and odd rounds English, so every call is a real change and
        // the last one, round 1999, leaves English set.
        ASSERT_TRUE(i18n::SetLanguage(i % 2 == 0 ? "zh_CN" : "en_US"));
    }
    done = true;
    // The reader has to be finished before the count is read, or a bad text seen in its last round
    // could be missed. The flag has to be set before this, as the reader would otherwise loop on
    // and the join would not return.
    reader.join();
    EXPECT_EQ(torn.load(), 0);
}

namespace {

// Counts the failed checks of the child process and decides its exit code.
int failures = 0;

// Stands in for the GoogleTest assertions inside the child, whose result reaches the parent as an
// exit code. It prints and goes on, so one run can report several failed checks.
void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "failed: %s\n", what);
        ++failures;
    }
}

// Runs in a process of its own, where nothing has called Init yet.
[[noreturn]] void firstInitInFreshProcess() {
    // The order of these steps is the test itself: both lookups have to come before the first
    // Init, as there is no way back to the state without a catalogue afterwards.
    check(T("app.title") == "app.title", "a lookup before Init gives the key");
    // Without a catalogue the key serves as the format. It has no conversion in it, so the
    // argument is dropped and the bare key remains.
    check(Tf("success.exported", "/x") == "success.exported", "Tf before Init formats the key");
    // Chinese is chosen because it differs from the English fallback; with en_US, a language that
    // was ignored would look the same as one that was applied.
    check(i18n::Init("zh_CN").has_value(), "the first Init succeeds");
    check(T("app.title") == "Velnarod - 毕业设计助手", "the configured language is used");
    // A repeated call reports success although its language is not taken over. To change the
    // language later, a caller needs SetLanguage.
    check(i18n::Init("en_US").has_value(), "a second Init succeeds");
    check(T("app.title") == "Velnarod - 毕业设计助手", "a second Init keeps the first language");
    // Ends the process here, as the noreturn attribute promises, and turns the count into the code
    // that the parent waits for: 0 only if no check failed.
    std::exit(failures == 0 ? 0 : 1);
}

}  // namespace

TEST(I18nInitTest, RunsOncePerProcess) {
    // "threadsafe" starts the child from scratch instead of forking this
    // process, whose catalogue other tests may have initialised already.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The function runs in the child only, so the language it sets does not reach the tests in
    // this process. If a check fails, the child exits with 1 and the expectation of 0 is not met.
    EXPECT_EXIT(firstInitInFreshProcess(), testing::ExitedWithCode(0), "");
}
