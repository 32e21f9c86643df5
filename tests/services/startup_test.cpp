// Start-up's own decisions: which font qualifies, what discovery logs, and the
// check of the Python installation beside the program.

#include "platform/environment.h"
#include "platform/files.h"
#include "python_paths.h"
#include "startup/font_setup.h"
#include "startup/python_environment.h"
#include "startup_host.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

#include <filesystem>

#include <gtest/gtest.h>

using namespace velnarod;
using namespace velnarod::startup;
using namespace velnarod::test;

namespace {

// The log lines written while `body` runs, without their time prefix.
template <typename F>
std::vector<std::string> loggedBy(F&& body) {
    // Standard error is captured for the whole process, and the framework allows one such capture
    // at a time, so `body` must not start its own and calls of this helper must not be nested.
    testing::internal::CaptureStderr();
    body();
    const std::string err = testing::internal::GetCapturedStderr();
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < err.size();) {
        const std::size_t end = err.find('\n', start);
        // For a last line without a line break `end` is npos. The count `end - start` is then
        // huge, and substr cuts it to what is left of the text.
        const std::string line = err.substr(start, end - start);
        // The prefix is taken to be 20 characters wide: a line of 25 characters yields its last 5.
        // A shorter line cannot hold the prefix and is kept whole, since substr(20) would throw on
        // it.
        lines.push_back(line.size() >= 20 ? line.substr(20) : line);
        // The npos case needs its own branch: npos + 1 wraps to 0, and the loop would start again
        // at the first line without end.
        start = end == std::string::npos ? err.size() : end + 1;
    }
    return lines;
}

// The system's own answers, but for the installed fonts, which are given.
class FontListHost : public services::StartupHost {
public:
    explicit FontListHost(std::vector<std::string> fonts) : fonts_(std::move(fonts)) {}
    // Records that the list was asked for, so that a test can tell "no font wanted" from "no font
    // found". The override is const, hence the mutable flag.
    std::vector<std::string> installedFontFiles() const override {
        listed = true;
        return fonts_;
    }
    mutable bool listed = false;

private:
    std::vector<std::string> fonts_;
};

}  // namespace

// Both the name and the extension are compared without regard to case, and the path comes back
// exactly as it was listed.
TEST(FontSetupTest, FirstTtfOrOtfNamingAChineseFontWins) {
    using Fonts = std::vector<std::string>;
    // In the row that begins with SimKai.TTC, the collection is passed over in spite of its name,
    // arial.ttf names no Chinese font, and so the third entry is chosen. In the row that begins
    // with msyh.ttc nothing qualifies: a collection, a name that is not recognised, and a file
    // whose extension is .bak.
    const struct {
        Fonts fonts;
        std::optional<std::string> chosen;
    } cases[] = {
        {{"C:\\Windows\\Fonts\\SIMHEI.TTF"}, "C:\\Windows\\Fonts\\SIMHEI.TTF"},
        {{"/f/simsun/Regular.otf"}, "/f/simsun/Regular.otf"},  // the folder names it
        {{"/f/msyh.ttc", "/f/NotoSansCJKsc.otf", "/f/simhei.ttf.bak"}, std::nullopt},
        {{"/f/SimKai.TTC", "/f/arial.ttf", "/f/dengxian.OTF"}, "/f/dengxian.OTF"},
        {{"/f/SIMHEI.TTF", "/f/simkai.ttf"}, "/f/SIMHEI.TTF"},  // list order decides
        {{"/f.simhei/font", "/f/simhei"}, std::nullopt},        // no extension of its own
        {{"/f/SourceHanSerifSC-Bold.otf"}, "/f/SourceHanSerifSC-Bold.otf"},
        {{}, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(findChineseFont(c.fonts), c.chosen) << testing::PrintToString(c.fonts);
    }
    // The stem need only be a part of the name: "msyh" is recognised within "msyh-w3.ttf".
    for (const char* stem :
         {"msyh", "msyhbd", "simhei", "simsun", "simkai", "fangsong", "simfang", "dengxian",
          "notosanssc", "notoserifsc", "sourcehansanssc", "sourcehanserifsc"}) {
        EXPECT_TRUE(isChineseFont(std::string("/x/") + stem + "-w3.ttf")) << stem;
    }
    // The letters "cjk" stand between "notosans" and "sc", so this name does not contain the stem
    // "notosanssc", although it looks much like it.
    EXPECT_FALSE(isChineseFont("/x/notosanscjksc-regular.otf"));
}

TEST(FontSetupTest, EnglishSystemKeepsTheDefaultFontWithoutLookingAtFonts) {
    ScopedEnv font(std::string(kFontFileVariable), std::nullopt);
    // The list holds a font that would qualify. A lookup made by mistake would therefore show in
    // `listed` and could also change the variable.
    FontListHost host({"/f/simhei.ttf"});
    FontSetup result;
    const auto lines = loggedBy([&] { result = handleFontSetup(host, "en_US"); });
    EXPECT_FALSE(result.restartNeeded);
    // True although nothing was looked up: for an English interface the default font will do. The
    // flag is false only where Chinese text is wanted and no font for it was found, as in the next
    // test.
    EXPECT_TRUE(result.fontAvailable);
    EXPECT_FALSE(host.listed);
    EXPECT_EQ(lines, std::vector<std::string>{"System language is en_US, using default font"});
    EXPECT_EQ(platform::getEnv(kFontFileVariable), std::nullopt);
}

TEST(FontSetupTest, ChineseSystemHandsTheFontToTheToolkitOrGivesUp) {
    ScopedEnv font(std::string(kFontFileVariable), std::nullopt);
    FontSetup result;
    // The right answer is neither the first entry nor the last, so a choice made by position alone
    // would fail. SIMHEI.TTF wins over simsun.ttf because it is listed earlier.
    FontListHost fonts({"/f/a.ttc", "/f/SIMHEI.TTF", "/f/simsun.ttf"});
    auto lines = loggedBy([&] { result = handleFontSetup(fonts, "zh_CN"); });
    EXPECT_TRUE(result.restartNeeded);
    EXPECT_TRUE(result.fontAvailable);
    EXPECT_EQ(lines, std::vector<std::string>{"Using Chinese font: /f/SIMHEI.TTF"});
    EXPECT_EQ(platform::getEnv(kFontFileVariable), "/f/SIMHEI.TTF");

    // The first half left the variable set to SIMHEI.TTF. It has to be cleared again, or the last
    // check of this test would see that value instead of what the second call did.
    ScopedEnv unset(std::string(kFontFileVariable), std::nullopt);
    FontListHost collections({"/f/msyh.ttc"});
    lines = loggedBy([&] { result = handleFontSetup(collections, "zh_CN"); });
    EXPECT_FALSE(result.restartNeeded);
    // This is what sets the outcome apart from that of an English system: neither restarts, but
    // only here must the caller do without Chinese text.
    EXPECT_FALSE(result.fontAvailable);
    EXPECT_EQ(lines, std::vector<std::string>{
                         "No Chinese TTF/OTF font found, will use English interface"});
    EXPECT_EQ(platform::getEnv(kFontFileVariable), std::nullopt);
}

#ifndef _WIN32

// Elsewhere than on Windows the locale comes from the environment.
TEST(FontSetupTest, SystemLanguageIsChineseOrEnglish) {
    // LC_ALL and LC_MESSAGES take precedence over LANG. If the machine running the test had either
    // of them set, the values in the table would have no effect.
    ScopedEnv all("LC_ALL", std::nullopt);
    ScopedEnv messages("LC_MESSAGES", std::nullopt);
    // The part before the underscore must be exactly "zh": zh_TW counts as Chinese, while zho_CN
    // does not, although it begins with the same letters. This function always settles on one of
    // two languages, so "C" and an unset LANG give en_US, where services::systemLanguage() gives
    // an empty string.
    const struct {
        std::optional<std::string> lang;
        std::string language;
    } cases[] = {
        {"zh_CN.UTF-8", "zh_CN"}, {"zh_TW", "zh_CN"},  {"zh", "zh_CN"}, {"en_GB.UTF-8", "en_US"},
        {"fr_FR", "en_US"},       {"zho_CN", "en_US"}, {"C", "en_US"},  {std::nullopt, "en_US"},
    };
    for (const auto& c : cases) {
        ScopedEnv lang("LANG", c.lang);
        EXPECT_EQ(systemLanguage(services::StartupHost{}), c.language)
            << c.lang.value_or("(unset)");
    }
}

namespace {

// A program folder in a temporary place; the Python installation beside it is
// made of small scripts that note how they were run.
class PythonEnvironmentTest : public testing::Test {
protected:
    // The members are initialised before this body runs, so `tmp` can be used here. Only the
    // folders are made: each test adds the interpreter and the launcher it needs, and writing
    // those files relies on the folders being there.
    PythonEnvironmentTest() { std::filesystem::create_directories(tmp.file("app/python/bin")); }

    // No test creates this file. Its path serves only to find the `python` folder beside it.
    std::string exe() const { return tmp.file("app/velnarod"); }
    std::string home() const { return tmp.file("app/python"); }
    std::string interpreter() const { return tmp.file("app/python/bin/python3"); }
    std::string notes() const { return tmp.file("notes"); }

    // The fake interpreter notes its arguments and what its input is, then
    // ends with the given status.
    void makeInterpreter(int status) const {
        // The first redirection truncates the notes and the second appends, so they describe the
        // latest run alone, even when a test runs the interpreter twice. The link /proc/$$/fd/0
        // names whatever the script has open as its standard input. The single quotes keep blanks
        // in the temporary path together.
        writeScript(interpreter(), "echo \"$@\" > '" + notes() + "'\nreadlink /proc/$$/fd/0 >> '" +
                                       notes() + "'\nexit " + std::to_string(status));
    }
    void makeLauncher() const { writeScript(tmp.file("app/python/bin/jupyter"), "exit 0"); }

    static void writeScript(const std::string& path, const std::string& body) {
        writeWholeFile(path, "#!/bin/bash\n" + body + "\n");
        // Without the execute permission the script could not be started. The test of a pip that
        // cannot start makes use of this by writing the interpreter without this helper.
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    }

    TempDir tmp;
    // A known value that differs from home(), so that the tests can tell a variable left alone
    // from one that was set.
    ScopedEnv inherited{std::string(kPythonDirVariable), "/inherited/python"};
    services::StartupHost host;
};

}  // namespace

TEST_F(PythonEnvironmentTest, NoInterpreterLeavesTheInheritedFolder) {
    Status checked;
    const auto lines = loggedBy([&] { checked = checkEnvironment(host, exe()); });
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error().text(), "embedded Python not found");
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "Embedded Python not found at: " + interpreter(),
                         "Jupyter preview will be disabled. Please run the installer to set up "
                         "Python.",
                         std::string(startup::kSettingsHint),
                     }));
    // The variable and the function that other code asks for the folder must agree, so both are
    // checked, here and where the installation is found.
    EXPECT_EQ(platform::getEnv(kPythonDirVariable), "/inherited/python");
    EXPECT_EQ(services::pythonHomeForReaders().toStdString(), "/inherited/python");
}

TEST_F(PythonEnvironmentTest, InterpreterAndLauncherPresentRunNothing) {
    makeInterpreter(0);
    makeLauncher();
    Status checked;
    const auto lines = loggedBy([&] { checked = checkEnvironment(host, exe()); });
    EXPECT_TRUE(checked);
    EXPECT_EQ(lines, std::vector<std::string>{"Embedded Python and Jupyter found at: " + home()});
    EXPECT_EQ(platform::getEnv(kPythonDirVariable), home());
    EXPECT_EQ(services::pythonHomeForReaders().toStdString(), home());
    // The fake interpreter writes its notes whenever it runs, so a missing file proves that it was
    // not started.
    EXPECT_FALSE(std::filesystem::exists(notes()));
}

TEST_F(PythonEnvironmentTest, MissingLauncherRunsPipWithoutInput) {
    // A failing pip adds no line to the log: its status 3 reaches the caller only in the returned
    // error. With status 0 the success line follows the announcement and there is no error.
    const struct {
        int pipStatus;
        std::vector<std::string> after;  // what follows the announcement
        std::string error;
    } cases[] = {
        {0, {"Jupyter installed successfully"}, ""},
        {3, {}, "failed to install Jupyter: exit status 3"},
    };
    for (const auto& c : cases) {
        // The launcher is never created, not even by the "successful" run, so the second round
        // finds it missing again and runs pip once more, now with the new status.
        makeInterpreter(c.pipStatus);
        Status checked;
        const auto lines = loggedBy([&] { checked = checkEnvironment(host, exe()); });
        EXPECT_EQ(checked ? "" : checked.error().text(), c.error);
        std::vector<std::string> expected = {
            "Jupyter not found in embedded Python, attempting to install..."};
        expected.insert(expected.end(), c.after.begin(), c.after.end());
        EXPECT_EQ(lines, expected);
        // The second line shows that pip got the null device as its input, so a question from it
        // meets the end of input instead of waiting for an answer.
        EXPECT_EQ(readWholeFile(notes()), "-I -m pip install jupyter\n/dev/null\n");
        // The folder is handed on even when the installation of Jupyter fails, since the
        // interpreter itself is there.
        EXPECT_EQ(platform::getEnv(kPythonDirVariable), home());
    }
}

TEST_F(PythonEnvironmentTest, PipThatCannotStartAndUnknownProgramPathAreErrors) {
    // The file exists, which gets the check past "embedded Python not found", but it lacks the
    // execute permission, so the failure comes at the start of pip.
    writeWholeFile(interpreter(), "not executable");
    Status checked = checkEnvironment(host, exe());
    // Searching backwards from position 0 can match only at the very beginning, so this tests for
    // a prefix. The system's own reason follows it and is left unchecked.
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error().text().rfind("failed to install Jupyter: start " + interpreter(), 0),
              0u)
        << checked.error().text();

    // The first check may have changed the variable, because an interpreter was present. It is set
    // back so that the last expectation speaks for the second call alone.
    ScopedEnv reset(std::string(kPythonDirVariable), "/inherited/python");
    const std::vector<std::string> lines = loggedBy(
        [&] { checked = checkEnvironment(host, Result<std::string>(fail("readlink: gone"))); });
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error().text(), "failed to get executable path: readlink: gone");
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(platform::getEnv(kPythonDirVariable), "/inherited/python");
}

#endif
