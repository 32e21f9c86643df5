// Finding the student's Pythons with real children: stand-in interpreters
// (tests/support/fake_python.cpp) that answer the probe from a file beside
// them, in the places the finder looks, and Debian's own python3 once.

#include "check/check_python.h"
#include "event_loop.h"
#include "find_pythons_job.h"
#include "job_host.h"
#include "platform/files.h"
#include "python_finder.h"
#include "python_paths.h"
#include "python_places.h"
#include "support/scoped_env.h"
#include "support/stand_in_python.h"
#include "support/temp_dir.h"

#include <filesystem>

#include <QCoreApplication>
#include <QDir>
#include <QSettings>

#include <gtest/gtest.h>

using namespace velnarod;
using check::FoundPython;
using check::PythonOrigin;
using services::FindPythonsJob;
using services::PythonPlaces;
using test::ScopedEnv;
using test::TempDir;

namespace {

namespace fs = std::filesystem;

#ifdef _WIN32
constexpr const char* kInterpreter = "python.exe";
constexpr char kListSeparator = ';';
#else
constexpr const char* kInterpreter = "python3";
constexpr char kListSeparator = ':';
#endif

using test::pythonProbeAnswer;

// A stand-in interpreter at `path` that answers `text`; no text: it fails.
std::string standIn(const std::string& path, const std::string& text) {
    // The returned path is what the tests later compare with the interpreters the search reports.
    return test::installStandInPython(VELNAROD_FAKE_PYTHON, path, text);
}

// Runs one search to its end. A failed search is recorded as a test failure and gives an empty
// list, so callers must assert the size before they index the result.
std::vector<FoundPython> find(PythonPlaces places, std::chrono::milliseconds limit) {
    FindPythonsJob job(std::move(places), limit);
    auto found = test::runToOutcome(job);
    EXPECT_TRUE(found) << found.error().text();
    return found ? *found : std::vector<FoundPython>{};
}

#ifndef _WIN32
// Reduces the result to its paths in order, so that one comparison covers order, duplicates and
// omissions together.
std::vector<std::string> interpretersOf(const std::vector<FoundPython>& found) {
    std::vector<std::string> paths;
    for (const FoundPython& python : found) {
        paths.push_back(python.candidate.interpreter);
    }
    return paths;
}
#endif

}  // namespace

#ifndef _WIN32

// Every place in its order, each Python once, and why each unusable one is
// not used: too old, lacking a module, failing, silent past the deadline,
// gone. The first usable one is the program's own environment.
TEST(FindPythonsTest, PlacesComeInOrderOnceEachWithWhyTheyAreUnusable) {
    TempDir tmp;
    // The environment is replaced before any place is worked out from it, so Pythons in the real
    // home folder cannot join the expected list.
    ScopedEnv home("HOME", tmp.file("home"));
    ScopedEnv data("XDG_DATA_HOME", tmp.file("home/data"));
    // Has every module, so its version alone makes it unusable.
    const std::string beside =
        standIn(tmp.file("beside/bin/python3"), pythonProbeAnswer("3.7.9", true));
    ScopedEnv folder("VELNAROD_PYTHON_DIR", tmp.file("beside"));
    const std::string own =
        standIn(services::pythonInterpreterIn(services::ownPythonEnvironmentHome()).toStdString(),
                pythonProbeAnswer("3.12.10", true));
    const std::string conda =
        standIn(tmp.file("home/miniconda3/bin/python3"), pythonProbeAnswer("3.11.4", true));
    // Recent enough but lacking a module, which the probe names below as nbclient. It is also the
    // Python expected as the base for a setup.
    const std::string lacking = standIn(tmp.file("a/python3"), pythonProbeAnswer("3.11.2", false));
    fs::create_directories(tmp.file("b"));
    fs::create_symlink(lacking, tmp.file("b/python3"));  // the same file again
    const std::string failing = standIn(tmp.file("c/python3"), "");
    const std::string hanging = standIn(tmp.file("d/python3"), "sleep");
    // Five entries give three interpreters: b holds a link to the file in a, and the second a
    // repeats the first.
    ScopedEnv path("PATH", tmp.file("a") + ":" + tmp.file("b") + ":" + tmp.file("a") + ":" +
                               tmp.file("c") + ":" + tmp.file("d"));
    // Never created. A chosen Python that is gone must still be listed, with the failure to start
    // it, rather than dropped in silence.
    const std::string chosen = tmp.file("gone/python3");

    const auto found =
        find(services::pythonPlaces(QString::fromStdString(chosen)), std::chrono::seconds(2));
    // Fatal on a mismatch, because the checks below index all seven entries.
    ASSERT_EQ(interpretersOf(found),
              (std::vector<std::string>{beside, chosen, own, conda, lacking, failing, hanging}));
    const std::vector<PythonOrigin> origins = {
        PythonOrigin::ProgramFolder, PythonOrigin::Chosen,     PythonOrigin::OwnEnvironment,
        PythonOrigin::Conda,         PythonOrigin::SearchPath, PythonOrigin::SearchPath,
        PythonOrigin::SearchPath};
    for (std::size_t i = 0; i < found.size(); ++i) {
        EXPECT_EQ(found[i].candidate.origin, origins[i]) << i;
    }
    // Too old is a finding of a probe that succeeded, so there is a value here and not an error.
    EXPECT_TRUE(found[0].probe && found[0].probe->tooOld());
    EXPECT_EQ(found[1].probe.error().kind(), ErrorKind::Process);
    EXPECT_TRUE(found[2].usable());
    EXPECT_TRUE(found[3].usable());
    EXPECT_EQ(found[4].probe->missingModules(), std::vector<std::string>{"nbclient"});
    EXPECT_EQ(found[5].probe.error().details().exitCode, 3);
    EXPECT_EQ(found[6].probe.error().kind(), ErrorKind::TimedOut);
    // Entries 0 and 1 are passed over; own at 2 then wins over conda at 3 by order alone, since
    // both are usable.
    EXPECT_EQ(check::firstUsable(found)->candidate.interpreter, own);
    // The base is entry 4, although usable Pythons come before it: lacking nbclient does not rule
    // a Python out as a base.
    EXPECT_EQ(check::setupBase(found), lacking);

    // Isolated, the script as an argument, in a private folder of its own.
    const std::string args = test::readWholeFile(lacking + ".args");
    const std::string expected = "-I\n-c\n" + check::pythonProbeScript() + "\n";
    // Must be fatal: the substr below throws when the text is shorter than the expected part.
    ASSERT_EQ(args.substr(0, expected.size()), expected);
    // What follows the arguments, less the final newline, is the folder.
    const std::string cwd = args.substr(expected.size(), args.size() - expected.size() - 1);
    EXPECT_NE(cwd, fs::current_path().string());
    EXPECT_NE(cwd.find("velnarod_probe_"), std::string::npos) << cwd;
}

// A virtual environment's interpreter is a link to the Python it was made
// from, but a Python of its own.
TEST(FindPythonsTest, AVirtualEnvironmentIsNotTheSameAsItsBase) {
    TempDir tmp;
    const std::string base =
        standIn(tmp.file("base/bin/python3"), pythonProbeAnswer("3.11.2", false));
    // The pyvenv.cfg one level above bin is what sets this link apart from the plain link to the
    // same interpreter in the test above.
    fs::create_directories(tmp.file("env/bin"));
    test::writeWholeFile(tmp.file("env/pyvenv.cfg"), "home = " + tmp.file("base/bin") + "\n");
    fs::create_symlink(base, tmp.file("env/bin/python3"));
    // Three entries must become two. Following links to the end would leave one, and comparing the
    // paths as text would leave three, since the last two spell the same file differently.
    const auto unique =
        services::withoutDuplicates({{base, PythonOrigin::SearchPath},
                                     {tmp.file("env/bin/python3"), PythonOrigin::Conda},
                                     {tmp.file("env/bin/../bin/python3"), PythonOrigin::Conda}});
    EXPECT_EQ(unique.size(), 2u);
}

TEST(FindPythonsTest, DebiansPythonIsUsable) {
    // The interpreter is named directly and the other places are empty, so the result does not
    // depend on PATH or the home folder. It needs a system python3 that has the required modules.
    const auto found = find(
        {.first = {{"/usr/bin/python3", PythonOrigin::SearchPath}}, .launcher = {}, .rest = {}},
        services::kProbeLimit);
    ASSERT_EQ(found.size(), 1u);
    ASSERT_TRUE(found[0].probe) << found[0].probe.error().text();
    EXPECT_TRUE(found[0].usable());
    EXPECT_EQ(found[0].probe->executable, "/usr/bin/python3");
}

#endif

// The finder searches once for everyone who asks while it searches, keeps
// the answer, and searches again when told.
TEST(PythonFinderTest, OneSearchAnswersEveryoneAndIsKept) {
    TempDir tmp;
    const std::string chosen =
        standIn(tmp.file(std::string("chosen/") + kInterpreter), pythonProbeAnswer("3.10.1", true));
    // A folder that does not exist, so the search path adds no interpreter.
    ScopedEnv path("PATH", tmp.file("nothing"));
    services::JobHost jobs;
    services::PythonFinder finder([&] { return QString::fromStdString(chosen); }, jobs);
    QObject context;
    int answered = 0;
    // Both ask before the event loop has run, so they wait on the same search and are answered
    // only inside spinUntil.
    finder.whenKnown(&context, [&] { ++answered; });
    finder.whenKnown(&context, [&] { ++answered; });
    EXPECT_TRUE(finder.isSearching());
    ASSERT_TRUE(test::spinUntil([&] { return answered == 2; }, std::chrono::seconds(30)));
    ASSERT_TRUE(finder.resolved());
    EXPECT_EQ(finder.resolved()->candidate.interpreter, chosen);
    EXPECT_EQ(finder.resolved()->candidate.origin, PythonOrigin::Chosen);

    fs::remove(platform::toPath(chosen + ".args"));
    finder.whenKnown(&context, [&] { ++answered; });
    EXPECT_EQ(answered, 3);  // at once, from what is known
    EXPECT_FALSE(fs::exists(platform::toPath(chosen + ".args")));
    finder.refresh();
    // The old answer is dropped at once, not kept until the new search ends.
    EXPECT_FALSE(finder.isKnown());
    ASSERT_TRUE(test::spinUntil([&] { return finder.isKnown(); }, std::chrono::seconds(30)));
    EXPECT_TRUE(fs::exists(platform::toPath(chosen + ".args")));
}

#ifdef _WIN32
// The Pythons that installers register with Windows are found, in both
// registry views; a Store alias on the search path is not.
TEST(FindPythonsTest, RegisteredPythonsAreFoundAndStoreAliasesSkipped) {
    TempDir tmp;
    const std::string byPath =
        standIn(tmp.file("reg1/python.exe"), pythonProbeAnswer("3.12.10", true));
    const std::string byFolder =
        standIn(tmp.file("reg2/python.exe"), pythonProbeAnswer("3.9.13", false));
    // It would answer as a usable Python; only the WindowsApps folder in its path marks it as an
    // alias to skip.
    const std::string alias =
        standIn(tmp.file("WindowsApps/python.exe"), pythonProbeAnswer("3.12.10", true));
    const std::string onPath =
        standIn(tmp.file("bin/python.exe"), pythonProbeAnswer("3.11.9", true));
    // The process id keeps test runs at the same time from sharing a registry key.
    const QString company =
        QStringLiteral("VelnarodTest%1").arg(QCoreApplication::applicationPid());
    const QString root = QStringLiteral("HKEY_CURRENT_USER\\Software\\Python\\") + company;
    {
        // The block closes both settings objects before the search reads the registry.
        QSettings view64(root, QSettings::Registry64Format);
        // This entry names the interpreter itself. The 32-bit one below has only the key's default
        // value, a folder, so the finder must add the file name to it.
        view64.setValue(QStringLiteral("3.12/InstallPath/ExecutablePath"),
                        QString::fromStdString(byPath));
        QSettings view32(root, QSettings::Registry32Format);
        view32.setValue(QStringLiteral("3.9-32/InstallPath/Default"),
                        QString::fromStdString(tmp.file("reg2")));
    }
    ScopedEnv path("PATH", tmp.file("WindowsApps") + ";" + tmp.file("bin"));

    // Both readings are taken first and the registry is cleared right after, ahead of every check
    // on them.
    const QStringList registered = services::registeredPythons();
    const auto found = find(services::pythonPlaces(QString()), services::kProbeLimit);
    for (const auto view : {QSettings::Registry64Format, QSettings::Registry32Format}) {
        QSettings(root, view).remove(QString());
    }
    // The loop above empties the key; this takes the key itself from its parent.
    QSettings(QStringLiteral("HKEY_CURRENT_USER\\Software\\Python"), QSettings::Registry64Format)
        .remove(company);

    // Registry entries may use either slash and any letter case, so both are evened out before
    // comparing.
    const auto has = [&](const std::string& interpreter) {
        for (const QString& entry : registered) {
            if (QDir::toNativeSeparators(entry).compare(QString::fromStdString(interpreter),
                                                        Qt::CaseInsensitive) == 0) {
                return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(has(byPath)) << registered.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(has(byFolder)) << registered.join(QLatin1Char('|')).toStdString();
    std::vector<std::string> ours;
    for (const FoundPython& python : found) {
        const std::string& p = python.candidate.interpreter;
        if (p == byPath || p == byFolder || p == alias || p == onPath) {
            ours.push_back(p);
            EXPECT_EQ(python.candidate.origin,
                      p == onPath ? PythonOrigin::SearchPath : PythonOrigin::Registry);
        }
    }
    // Registered Pythons come before the search path, and the 64-bit view before the 32-bit one.
    EXPECT_EQ(ours, (std::vector<std::string>{byPath, byFolder, onPath}));
}
#endif
