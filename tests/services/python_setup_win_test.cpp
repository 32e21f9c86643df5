// The set-up on Windows without a Python: the installer downloaded from
// 127.0.0.1 and checked by its hash, run silently for this user into the
// Python's home, and the set-up ending with the interpreter it left there.

#ifdef _WIN32

#include "event_loop.h"
#include "loopback_file_server.h"
#include "python_paths.h"
#include "python_setup_job.h"
#include "support/temp_dir.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <QCryptographicHash>
#include <QDir>

#include <gtest/gtest.h>

namespace velnarod::services {
namespace {

using namespace std::chrono_literals;

TEST(PythonSetupWinTest, InstallsTheDownloadedPythonSilentlyIntoItsHome) {
    const QByteArray installer =
        QByteArray::fromStdString(test::readWholeFile(VELNAROD_STAND_IN_INSTALLER));
    ASSERT_FALSE(installer.isEmpty());
    test::LoopbackFileServer server;
    server.serve("/python/python-3.12.10-amd64.exe", installer);
    test::TempDir tmp;
    const QString home = QDir::toNativeSeparators(QString::fromStdString(tmp.file("python")));

    PythonSetupPlan plan;
    plan.home = home;
    plan.installsPython = true;
    plan.installerUrl =
        QString::fromStdString(server.address() + "/python/python-3.12.10-amd64.exe");
    plan.installerSha256 = QCryptographicHash::hash(installer, QCryptographicHash::Sha256).toHex();
    PythonSetupJob job(plan);
    const auto interpreter = test::runToOutcome(job, 2min);
    ASSERT_TRUE(interpreter.has_value()) << interpreter.error().text();
    EXPECT_EQ(*interpreter, pythonInterpreterIn(home));
    EXPECT_TRUE(std::filesystem::exists(setupMarkerIn(home).toStdWString()));
    // The stand-in wrote down how it was run.
    const std::string args = test::readWholeFile(interpreter->toStdString());
    const std::vector<std::string> expected = {
        "/quiet\n",        "InstallAllUsers=0\n",  "TargetDir=" + home.toStdString() + "\n",
        "PrependPath=0\n", "Include_launcher=0\n", "Shortcuts=0\n"};
    for (const std::string& line : expected) {
        EXPECT_NE(args.find(line), std::string::npos) << line << " in " << args;
    }

    // A wrong installer is refused before it runs, and nothing is left.
    test::TempDir other;
    plan.home = QDir::toNativeSeparators(QString::fromStdString(other.file("python")));
    plan.installerSha256 = QByteArray(64, '0');
    PythonSetupJob refused(plan);
    const auto wrong = test::runToOutcome(refused, 2min);
    ASSERT_FALSE(wrong.has_value());
    EXPECT_NE(wrong.error().text().find("SHA-256"), std::string::npos) << wrong.error().text();
    EXPECT_FALSE(std::filesystem::exists(other.file("python")));
}

}  // namespace
}  // namespace velnarod::services

#endif
