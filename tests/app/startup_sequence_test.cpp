// The start-up sequence end to end, in real processes: a copy of the probe
// program (the real sequence with a window step that only reports) runs in a
// temporary program folder with its own home, font and configuration folders,
// so that the restart, the Python folder beside it and the configuration file
// are all real.

#include "startup/python_environment.h"
#include "startup_support.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

#include <filesystem>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace velnarod::test;
using Lines = std::vector<std::string>;

namespace {

const std::string kChineseTitle = "Velnarod - 毕业设计助手";
const std::string kEnglishTitle = "Velnarod - Graduation Project Assistant";

// A test first arranges its folders and variables through addFonts(), addPython() and env, then
// calls run() and checks the exit status, the log and the files left behind.
class StartupSequenceTest : public testing::Test {
protected:
    StartupSequenceTest() {
        for (const char* dir : {"app", "home", "config", "data/fonts"}) {
            std::filesystem::create_directories(tmp.file(dir));
        }
        // A copy, so that addPython() can put a Python folder beside the program without touching
        // the build's own folder.
        std::filesystem::copy_file(VELNAROD_STARTUP_PROBE, program());
        // Holds no marker and no font path, and neither LC_ALL nor LC_MESSAGES, which would win
        // over LANG: by default a run is a first start on an English system.
        env = {
            {"PATH", "/usr/bin:/bin"},
            {"HOME", tmp.file("home")},
            {"XDG_CONFIG_HOME", tmp.file("config")},
            {"XDG_DATA_HOME", tmp.file("data")},
            {"TMPDIR", tmp.path()},
            {"LANG", "en_US.UTF-8"},
        };
    }

    std::string program() const { return tmp.file("app/velnarod"); }
    std::string pythonHome() const { return tmp.file("app/python"); }
    std::string font(const std::string& name) const { return tmp.file("data/fonts/" + name); }
    std::string configFile() const { return tmp.file("config/velnarod/config.json"); }

    // The files are empty, yet the tests expect SIMHEI.TTF to be chosen, so the search must not
    // depend on a font's contents.
    void addFonts(std::initializer_list<std::string> names) const {
        for (const std::string& name : names) {
            writeWholeFile(font(name), "");
        }
    }

    // A Python folder beside the program whose interpreter stands in for pip.
    void addPython(const std::string& pipScript, bool withLauncher) const {
        std::filesystem::create_directories(pythonHome() + "/bin");
        writeScript(pythonHome() + "/bin/python3", pipScript);
        if (withLauncher) {
            writeScript(pythonHome() + "/bin/jupyter", "exit 0");
        }
    }

    // The permissions replace the whole mode; without the execute right the program could not
    // start the script.
    static void writeScript(const std::string& path, const std::string& body) {
        writeWholeFile(path, "#!/bin/sh\n" + body + "\n");
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    }

    // What a run without addPython() logs in its Python check. The path lies under tmp, so the
    // lines are built for each test.
    Lines noPython() const {
        return {"Embedded Python not found at: " + pythonHome() + "/bin/python3",
                "Jupyter preview will be disabled. Please run the installer to set up Python.",
                std::string(velnarod::startup::kSettingsHint),
                "Environment check warning: embedded Python not found"};
    }

    // Must match the format string of the probe's reportWindow() character for character. An unset
    // variable prints as nothing, so window("zh_CN") ends in "font= marker= python=".
    static std::string window(const std::string& language, const std::string& font = "",
                              const std::string& marker = "", const std::string& python = "") {
        const std::string& title = language == "en_US" ? kEnglishTitle : kChineseTitle;
        return "window: language=" + language + " title=" + title + " font=" + font +
               " marker=" + marker + " python=" + python;
    }

    // The stored language; the defaults ("zh_CN") while no file has been written.
    std::string configuredLanguage() const {
        if (!std::filesystem::exists(configFile())) {
            return "zh_CN";
        }
        return nlohmann::json::parse(readWholeFile(configFile()))["ui"]["language"];
    }

    ChildResult run() const { return runChild(program(), {}, env); }

    TempDir tmp;
    std::map<std::string, std::string> env;
};

// Joins the expected lines of the steps in order, so that a test compares the whole log and an
// extra or missing line fails it.
Lines concat(std::initializer_list<Lines> parts) {
    Lines all;
    for (const Lines& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

}  // namespace

// The window still says zh_CN: an English system rules out the font search, but the window's
// language comes from the configuration. The empty marker shows that no copy was started.
TEST_F(StartupSequenceTest, EnglishSystemRunsOneProcess) {
    addFonts({"SIMHEI.TTF"});
    env["VELNAROD_PYTHON_DIR"] = "/inherited/python";  // kept: nothing beside the program
    const ChildResult r = run();
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(messagesOf(r.err), concat({{"System language is en_US, using default font"},
                                         noPython(),
                                         {window("zh_CN", "", "", "/inherited/python")}}));
    EXPECT_EQ(r.out, "");
}

TEST_F(StartupSequenceTest, ChineseSystemWithAFontRestartsOnceWithTheFont) {
    if (systemFontsQualify()) {
        GTEST_SKIP() << "a system font folder already holds a qualifying font";
    }
    // SIMHEI.TTF must win: msyh.ttc is a collection, which discovery passes over, and simkai.ttf
    // ranks behind although it is written first.
    addFonts({"simkai.ttf", "SIMHEI.TTF", "msyh.ttc"});
    env["LANG"] = "zh_CN.UTF-8";
    const ChildResult r = run();
    EXPECT_EQ(r.exitStatus, 0);
    // The launcher logs the font; the copy alone checks Python and opens the window.
    EXPECT_EQ(messagesOf(r.err), concat({{"Using Chinese font: " + font("SIMHEI.TTF")},
                                         noPython(),
                                         {window("zh_CN", font("SIMHEI.TTF"), "completed")}}));
    // Both processes also wrote their lines, in order, to the configuration folder.
    EXPECT_EQ(readWholeFile(tmp.file("config/velnarod/velnarod.log")), r.err);
}

// Without a usable font the first process opens the window itself. The marker stays empty, and the
// fallback to English acts only under "completed", so the window keeps zh_CN.
TEST_F(StartupSequenceTest, ChineseSystemWithOnlyCollectionsDoesNotRestart) {
    if (systemFontsQualify()) {
        GTEST_SKIP() << "a system font folder already holds a qualifying font";
    }
    addFonts({"msyh.ttc", "simsun.ttc"});
    env["LANG"] = "zh_CN.UTF-8";
    const ChildResult r = run();
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(messagesOf(r.err),
              concat({{"No Chinese TTF/OTF font found, will use English interface"},
                      noPython(),
                      {window("zh_CN")}}));
}

// The marker is compared whole: "Completed" differs in case and " completed" by a blank, so
// neither allows the fallback. Being set is still enough to stop the font search, which is why
// SIMHEI.TTF goes unused.
TEST_F(StartupSequenceTest, AnyOtherMarkerSkipsDiscoveryAndTheFallback) {
    addFonts({"SIMHEI.TTF"});
    env["LANG"] = "zh_CN.UTF-8";
    for (const std::string marker : {"Completed", "done", " completed"}) {
        env["VELNAROD_FONT_SETUP"] = marker;
        const ChildResult r = run();
        EXPECT_EQ(r.exitStatus, 0);
        EXPECT_EQ(messagesOf(r.err), concat({noPython(), {window("zh_CN", "", marker)}})) << marker;
        EXPECT_EQ(configuredLanguage(), "zh_CN");
    }
}

// Plays the restarted copy directly, with its marker but no font. The marker also stops the
// search, so the system's own fonts cannot change the outcome.
TEST_F(StartupSequenceTest, CopyWithoutAFontFallsBackToEnglishOnce) {
    env["LANG"] = "zh_CN.UTF-8";
    env["VELNAROD_FONT_SETUP"] = "completed";
    ChildResult r = run();
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(messagesOf(r.err), concat({noPython(),
                                         {"No Chinese font available, falling back to English",
                                          window("en_US", "", "completed")}}));
    EXPECT_EQ(configuredLanguage(), "en_US");

    // The stored choice is English now, so the next start changes nothing.
    const std::string stored = readWholeFile(configFile());
    r = run();
    EXPECT_EQ(messagesOf(r.err), concat({noPython(), {window("en_US", "", "completed")}}));
    EXPECT_EQ(readWholeFile(configFile()), stored);
}

// Each case breaks one condition of the fallback and keeps the other: first a font path is set,
// then the system is English. The probe only prints the path, so no such file is needed.
TEST_F(StartupSequenceTest, FallbackNeedsAnEmptyFontAndAChineseSystem) {
    const struct {
        std::string font;
        std::string lang;
    } cases[] = {{"/some/font.ttf", "zh_CN.UTF-8"}, {"", "en_US.UTF-8"}};
    for (const auto& c : cases) {
        env["LANG"] = c.lang;
        env["VELNAROD_FONT_SETUP"] = "completed";
        env["VELNAROD_UI_FONT"] = c.font;
        const ChildResult r = run();
        EXPECT_EQ(messagesOf(r.err), concat({noPython(), {window("zh_CN", c.font, "completed")}}))
            << c.lang;
        EXPECT_EQ(configuredLanguage(), "zh_CN");
    }
}

// The first run is a single process that fails by itself. In the second the copy fails in the same
// way, and the launcher, which waits for it, adds the last line and also returns 1.
TEST_F(StartupSequenceTest, WindowErrorIsFatalAndTheLauncherMirrorsAFailedCopy) {
    env["PROBE_WINDOW_ERROR"] = "no display";
    ChildResult r = run();
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_EQ(messagesOf(r.err), concat({{"System language is en_US, using default font"},
                                         noPython(),
                                         {window("zh_CN"), "Application error: no display"}}));

    // Skipping only here lets a machine with such fonts still check the single process above.
    if (systemFontsQualify()) {
        GTEST_SKIP() << "a system font folder already holds a qualifying font";
    }
    addFonts({"SIMHEI.TTF"});
    env["LANG"] = "zh_CN.UTF-8";
    r = run();
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_EQ(messagesOf(r.err), concat({{"Using Chinese font: " + font("SIMHEI.TTF")},
                                         noPython(),
                                         {window("zh_CN", font("SIMHEI.TTF"), "completed"),
                                          "Application error: no display",
                                          "Failed to restart application: exit status 1"}}));
}

// The script echoes its arguments through $*, so the expected "pip:" line fixes the whole install
// command, and its status 3 must come back in the warning. The window opens all the same, with the
// Python folder set.
TEST_F(StartupSequenceTest, FailedJupyterInstallIsOnlyAWarning) {
    addPython("echo \"pip: $*: no network\" >&2\nexit 3", false);
    const ChildResult r = run();
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(messagesOf(r.err),
              (Lines{"System language is en_US, using default font",
                     "Jupyter not found in embedded Python, attempting to install...",
                     "pip: -I -m pip install jupyter: no network",
                     "Environment check warning: failed to install Jupyter: exit status 3",
                     window("zh_CN", "", "", pythonHome())}));
}

// The interpreter would leave a file behind if it ran, so the missing file at the end shows that
// it was not started.
TEST_F(StartupSequenceTest, PythonAndJupyterPresentRunNoChild) {
    addPython("touch '" + tmp.file("interpreter-ran") + "'", true);
    env["VELNAROD_PYTHON_DIR"] = "/inherited/python";  // replaced by the folder beside us
    const ChildResult r = run();
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(messagesOf(r.err), (Lines{"System language is en_US, using default font",
                                        "Embedded Python and Jupyter found at: " + pythonHome(),
                                        window("zh_CN", "", "", pythonHome())}));
    EXPECT_FALSE(std::filesystem::exists(tmp.file("interpreter-ran")));
}
