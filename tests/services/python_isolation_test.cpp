// Every Python the program starts runs isolated and from a private working
// folder: a "pip.py" or "nbclient.py" lying in the folder the program was
// started from is never imported. Debian's real /usr/bin/python3 runs here.

#ifndef _WIN32

#include "check_job.h"
#include "event_loop.h"
#include "install_job.h"
#include "notebook/generator.h"
#include "startup/python_environment.h"
#include "startup_host.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

#include <filesystem>

#include <QDir>
#include <QProcess>

#include <gtest/gtest.h>

using namespace velnarod;
using test::ScopedEnv;
using test::TempDir;

namespace {

// The test's working folder, holding modules that note their import.
class PlantedModules {
public:
    PlantedModules() : previous_(QDir::currentPath()) {
        for (const std::string name : {"pip", "nbclient", "ipykernel", "nbformat"}) {
            test::writeWholeFile(dir_.file(name + ".py"),
                                 "open(r'" + marker() + "', 'a').write('" + name + "\\n')\n");
        }
        QDir::setCurrent(QString::fromStdString(dir_.path()));
    }
    ~PlantedModules() { QDir::setCurrent(previous_); }

    // The planted modules that were imported, one per line.
    std::string imported() const {
        return std::filesystem::exists(marker()) ? test::readWholeFile(marker()) : std::string();
    }
    void forget() const { std::filesystem::remove(marker()); }

private:
    std::string marker() const { return dir_.file("imported"); }

    TempDir dir_;
    QString previous_;
};

}  // namespace

TEST(PythonIsolationTest, ModulesPlantedInTheStartFolderAreNeverImported) {
    PlantedModules planted;
    // The plant works: a Python run as before would take it.
    QProcess::execute(QStringLiteral("/usr/bin/python3"),
                      {QStringLiteral("-m"), QStringLiteral("pip"), QStringLiteral("--version")});
    ASSERT_EQ(planted.imported(), "pip\n");
    planted.forget();

    // The module probe and the check runner.
    auto generator = notebook::NewGenerator();
    generator->AddCodeCell("print(6 * 7)");
    services::CheckJob check(check::CheckRequest{"/usr/bin/python3", generator->GetNotebook(),
                                                 std::nullopt, std::chrono::seconds(120)});
    ASSERT_TRUE(test::runToEnd(check));
    ASSERT_FALSE(check.failure()) << check.failure()->text();
    EXPECT_TRUE(check.value().missingModules.empty());
    EXPECT_EQ(planted.imported(), "");

    // pip in Install, and the start-up's Jupyter installation, with no index
    // to fetch from: what they end with does not matter here.
    TempDir empty;
    ScopedEnv noIndex("PIP_NO_INDEX", "1");
    ScopedEnv findLinks("PIP_FIND_LINKS", empty.path());
    services::InstallJob install("/usr/bin/python3", "velnarod_absent");
    ASSERT_TRUE(test::runToEnd(install));
    EXPECT_TRUE(install.failure());
    EXPECT_EQ(planted.imported(), "");

    services::StartupHost host;
    (void)startup::installJupyter(host, "/usr/bin/python3");
    EXPECT_EQ(planted.imported(), "");
}

#endif
