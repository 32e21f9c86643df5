// The start-up sequence as Windows programs: a copy of the start-up probe
// (tests/app/startup_probe.cpp: the real sequence, with a window step that only
// logs) in a temporary program folder, on a Chinese system, restarts itself
// once with the font it found and waits for the copy. ctest runs this with a
// Chinese LANG under wine (tests/CMakeLists.txt); elsewhere it is skipped.

#ifdef _WIN32

#include "platform/files.h"
#include "startup/font_setup.h"
#include "support/probe_child_win.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "user_locale.h"

#include <filesystem>

#include <QProcess>
#include <QString>

#include <gtest/gtest.h>

using namespace velnarod;
using test::nativePath;
using test::ScopedEnv;
using test::TempDir;
using Lines = std::vector<std::string>;

namespace {

const std::string kTitle = "Velnarod - 毕业设计助手";

class WindowsStartupSequenceTest : public testing::Test {
protected:
    void SetUp() override {
        if (services::systemLanguage() != "zh_CN") {
            GTEST_SKIP() << "needs a Chinese system locale (LANG=zh_CN.UTF-8 under wine)";
        }
        std::filesystem::create_directories(platform::toPath(appData()));
        std::filesystem::create_directories(platform::toPath(programFolder()));
        std::filesystem::create_directories(platform::toPath(tmp.file("win\\Fonts")));
        const auto probe = platform::toPath(VELNAROD_STARTUP_PROBE);
        std::filesystem::copy_file(probe, platform::toPath(program()));
        // As installed, the program has the DLLs it needs beside it.
        for (const auto& entry : std::filesystem::directory_iterator(probe.parent_path())) {
            if (entry.path().extension() == ".dll") {
                std::filesystem::copy_file(entry.path(), platform::toPath(programFolder()) /
                                                             entry.path().filename());
            }
        }
    }

    // The folders of an installed program and of a user, with blanks and
    // Chinese letters as users have them.
    std::string programFolder() const { return tmp.file("Program Files\\Velnarod 助手"); }
    std::string appData() const { return tmp.file("Users\\学生 张\\AppData\\Roaming"); }
    std::string program() const { return nativePath(programFolder() + "\\velnarod.exe"); }
    std::string font() const { return tmp.file("win\\Fonts\\SIMHEI.TTF"); }
    std::string pythonHome() const { return nativePath(programFolder() + "\\python"); }

    // Runs the program with its standard error in a file; gives the exit
    // status and the logged lines without their time prefix.
    std::pair<int, Lines> run() const {
        const std::string log = tmp.file("stderr.txt");
        QProcess child;
        child.setProgram(QString::fromStdString(program()));
        child.setStandardInputFile(QProcess::nullDevice());
        child.setStandardErrorFile(QString::fromStdString(log));
        child.start();
        EXPECT_TRUE(child.waitForFinished(-1)) << child.errorString().toStdString();
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
        Lines lines;
        const std::string text = test::readWholeFile(log);
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t end = std::min(text.find('\n', at), text.size());
            std::string line = text.substr(at + 20, end - at - 20);
            if (line.ends_with('\r')) {  // standard error is in text mode
                line.pop_back();
            }
            lines.push_back(line);
            at = end + 1;
        }
        return {child.exitCode(), lines};
    }

    TempDir tmp;
    ScopedEnv appDataVariable{"AppData", appData()};
    ScopedEnv windir{"windir", tmp.file("win")};
    ScopedEnv local{"localappdata", tmp.file("local")};
    ScopedEnv marker{"VELNAROD_FONT_SETUP", std::nullopt};
    ScopedEnv uiFont{std::string(startup::kFontFileVariable), std::nullopt};
    ScopedEnv python{"VELNAROD_PYTHON_DIR", std::nullopt};
    ScopedEnv windowError{"PROBE_WINDOW_ERROR", std::nullopt};
};

}  // namespace

TEST_F(WindowsStartupSequenceTest, RestartsOnceWithTheFontAndTheCopysEnvironment) {
    test::writeWholeFile(font(), "");
    test::placeProbe(pythonHome() + "\\python.exe");
    test::placeProbe(pythonHome() + "\\Scripts\\jupyter.exe");
    const auto [status, lines] = run();
    EXPECT_EQ(status, 0);
    EXPECT_EQ(lines, (Lines{
                         "Using Chinese font: " + nativePath(font()),
                         "Embedded Python and Jupyter found at: " + pythonHome(),
                         "window: language=zh_CN title=" + kTitle + " font=" + nativePath(font()) +
                             " marker=completed python=" + pythonHome(),
                     }));
    // Both processes also logged to the configuration folder, the launcher first.
    const std::string logged = test::readWholeFile(appData() + "\\velnarod\\velnarod.log");
    std::size_t at = 0;
    for (const std::string& line : lines) {
        at = logged.find(" " + line + "\n", at);
        EXPECT_NE(at, std::string::npos) << line << "\n" << logged;
    }
}

TEST_F(WindowsStartupSequenceTest, CopyThatFailsEndsTheLauncherWithStatusOne) {
    test::writeWholeFile(font(), "");
    ScopedEnv error("PROBE_WINDOW_ERROR", "no display");
    const auto [status, lines] = run();
    EXPECT_EQ(status, 1);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "Using Chinese font: " + nativePath(font()));
    EXPECT_EQ(lines[lines.size() - 2], "Application error: no display");
    EXPECT_EQ(lines.back(), "Failed to restart application: exit status 1");
}

#endif
