// Start-up's Windows rules with real files: the two font folders and their
// walk order, and the Python installation beside the program ("python.exe",
// "Scripts\jupyter.exe"), whose interpreter here is the probe child.

#ifdef _WIN32

#include "platform/environment.h"
#include "platform/files.h"
#include "platform/fonts.h"
#include "python_paths.h"
#include "startup/font_setup.h"
#include "startup/python_environment.h"
#include "startup_host.h"
#include "support/probe_child_win.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

#include <filesystem>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace velnarod;
using namespace velnarod::startup;
using test::nativePath;
using test::placeProbe;
using test::ScopedEnv;
using test::TempDir;

namespace {

// One arrangement of font files and the font expected from it. `chosen` is relative to the
// temporary folder, like `files`, and is empty when no font qualifies.
struct FontCase {
    const char* name;
    std::vector<std::string> files;  // below the temporary folder
    std::optional<std::string> chosen;
};

}  // namespace

TEST(WindowsFontSetupTest, SystemFolderFirstCapitalsFirstCollectionsNever) {
    // windir = <tmp>\win, localappdata = <tmp>\local.
    const std::string sys = "win\\Fonts\\", user = "local\\Microsoft\\Windows\\Fonts\\";
    // The order in `files` does not matter, only the order of the walk: "SIMHEI.TTF" comes before
    // "simkai.ttf" because capitals sort before small letters. The user folder counts only when
    // the system folder yields nothing: arial.ttf has the wrong name and msyh.ttc the wrong type,
    // so the search goes on to Deng\dengxian.otf. In the last row the extensions are .bak and
    // .simhei, and neither qualifies.
    const FontCase cases[] = {
        {"capitals sort first", {sys + "simkai.ttf", sys + "SIMHEI.TTF"}, sys + "SIMHEI.TTF"},
        {"only collections", {sys + "msyh.ttc", user + "simsun.ttc"}, std::nullopt},
        {"user folder when the system has none",
         {sys + "arial.ttf", sys + "msyh.ttc", user + "Deng\\dengxian.otf"},
         user + "Deng\\dengxian.otf"},
        {"system folder wins",
         {sys + "z\\simfang.ttf", user + "a\\msyh.ttf"},
         sys + "z\\simfang.ttf"},
        {"folder names the font", {sys + "SimSun\\Regular.otf"}, sys + "SimSun\\Regular.otf"},
        {"extension after the last dot", {sys + "simhei.ttf.bak", sys + "x.simhei"}, std::nullopt},
    };
    for (const FontCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, so that fonts of an earlier case cannot be found in a later
        // one.
        TempDir tmp;
        for (const std::string& file : c.files) {
            // Only the folders a case names are made. Several cases have no user font folder at
            // all, so the search must also cope with one that does not exist.
            std::filesystem::create_directories(platform::toPath(tmp.file(file)).parent_path());
            test::writeWholeFile(tmp.file(file), "");
        }
        ScopedEnv windir("windir", tmp.file("win"));
        ScopedEnv local("localappdata", tmp.file("local"));
        ScopedEnv font(std::string(kFontFileVariable), std::nullopt);
        // The capture only keeps the log lines out of the test's output; their text is dropped.
        testing::internal::CaptureStderr();
        services::StartupHost host;
        const FontSetup setup = handleFontSetup(host, "zh_CN");
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(setup.restartNeeded, c.chosen.has_value());
        EXPECT_EQ(setup.fontAvailable, c.chosen.has_value());
        // An empty optional stands for an unset variable, so this one comparison covers both
        // outcomes. A found font is expected as a full path in native spelling.
        const auto expected =
            c.chosen ? std::optional(nativePath(tmp.file(*c.chosen))) : std::nullopt;
        EXPECT_EQ(platform::getEnv(kFontFileVariable), expected);
    }
}

namespace {

// A program folder <tmp>\app with the probe standing in for "python.exe".
class WindowsPythonTest : public testing::Test {
protected:
    std::string exe() const { return tmp.file("app\\velnarod.exe"); }
    std::string home() const { return tmp.file("app\\python"); }
    std::string interpreter() const { return tmp.file("app\\python\\python.exe"); }
    std::string report() const { return tmp.file("report.json"); }

    // Runs the check on this fixture's program path with its log lines swallowed. Tests look at
    // the returned status, the variable and the probe's report instead.
    Status check() {
        testing::internal::CaptureStderr();
        Status checked = checkEnvironment(host, Result<std::string>(exe()));
        testing::internal::GetCapturedStderr();
        return checked;
    }

    // `tmp` must stay above `out`: members are initialised in the order of their declaration, and
    // report() reads `tmp`.
    TempDir tmp;
    services::StartupHost host;
    ScopedEnv inherited{std::string(kPythonDirVariable), "C:\\inherited\\python"};
    // These two reach the probe through the environment: the first says where to write its report,
    // the second has it read its standard input so that the report can include it.
    ScopedEnv out{"VELNAROD_PROBE_OUT", report()};
    ScopedEnv readInput{"VELNAROD_PROBE_READ_STDIN", "1"};
};

}  // namespace

TEST_F(WindowsPythonTest, LocationRuleUsesPythonExeAndScriptsJupyterExe) {
    // Only the spelling of the paths is compared here, and no file is placed for it.
    const PythonLocation python = pythonBeside("C:\\Program Files\\Velnarod\\velnarod.exe");
    EXPECT_EQ(python.home, "C:\\Program Files\\Velnarod\\python");
    EXPECT_EQ(python.interpreter, "C:\\Program Files\\Velnarod\\python\\python.exe");
    EXPECT_EQ(python.launcher, "C:\\Program Files\\Velnarod\\python\\Scripts\\jupyter.exe");

    // Without python.exe nothing runs and the inherited folder stays.
    const Status missing = check();
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().text(), "embedded Python not found");
    EXPECT_EQ(platform::getEnv(kPythonDirVariable), "C:\\inherited\\python");
    EXPECT_EQ(services::pythonHomeForReaders().toStdString(), "C:\\inherited\\python");
}

TEST_F(WindowsPythonTest, MissingLauncherRunsPipWithoutInput) {
    // The launcher is not placed, so both rounds below find it missing and run pip.
    placeProbe(interpreter());
    for (const int status : {0, 3}) {
        ScopedEnv exit("VELNAROD_PROBE_EXIT", std::to_string(status));
        // Without this the report of the first round could pass for one of the second. In the
        // first round there is nothing to remove, which is not an error.
        std::filesystem::remove(platform::toPath(report()));
        const Status checked = check();
        EXPECT_EQ(checked ? "" : checked.error().text(),
                  status == 0 ? "" : "failed to install Jupyter: exit status 3");
        const auto seen = nlohmann::json::parse(test::readWholeFile(report()));
        EXPECT_EQ(seen["args"], nlohmann::json({"-I", "-m", "pip", "install", "jupyter"}));
        // The probe was told to read its input, so an empty string means that it met the end at
        // once and pip cannot be left waiting for an answer.
        EXPECT_EQ(seen["stdin"], "");
        EXPECT_EQ(platform::getEnv(kPythonDirVariable), home());
    }
}

TEST_F(WindowsPythonTest, InterpreterAndLauncherPresentRunNothing) {
    placeProbe(interpreter());
    placeProbe(tmp.file("app\\python\\Scripts\\jupyter.exe"));
    EXPECT_TRUE(check());
    // The probe writes this report when it is run as the interpreter, as the test above shows, so
    // its absence means that nothing was started.
    EXPECT_FALSE(std::filesystem::exists(platform::toPath(report())));
    EXPECT_EQ(platform::getEnv(kPythonDirVariable), home());
    EXPECT_EQ(services::pythonHomeForReaders().toStdString(), home());
}

#endif
