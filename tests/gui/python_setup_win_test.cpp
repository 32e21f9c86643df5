// A student's first Python set-up on Windows, through the real window: a
// Python registered with Windows is listed in Settings and a Store alias on
// the search path is not; with no Python beside the program, "Set up Python
// and Jupyter" downloads the installer from this computer, refuses it under a
// wrong hash without leaving a trace, and under the right one installs it
// silently beside the program, which then uses that Python. The installer and
// the Pythons are stand-ins (tests/support) that answer like the real ones;
// pip is the installed stand-in too, which answers and ends well.

#include "app.h"
#include "gui_test_support.h"
#include "i18n/i18n.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "python_paths.h"
#include "python_setup_job.h"
#include "services/loopback_file_server.h"
#include "support/scoped_env.h"
#include "support/stand_in_python.h"
#include "support/temp_dir.h"

#include <algorithm>
#include <chrono>
#include <filesystem>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QTest>

using namespace velnarod;
using namespace velnarod::test;

namespace {

namespace fs = std::filesystem;

#ifdef _WIN32
// A stand-in "python.exe" in `folder` that answers as a usable Python 3.12;
// its path as the program writes it.
QString standInPython(const std::string& folder) {
    return QString::fromStdString(installStandInPython(VELNAROD_FAKE_PYTHON,
                                                       platform::joinPath(folder, "python.exe"),
                                                       pythonProbeAnswer("3.12.10")));
}

// A company of the test's own under HKCU\Software\Python, with one tag whose
// InstallPath is `folder`, as installers register a Python; gone with the
// object.
class RegisteredPython {
public:
    explicit RegisteredPython(const QString& folder)
        : company_(QStringLiteral("VelnarodWindowTest%1").arg(QCoreApplication::applicationPid())) {
        QSettings(root(), QSettings::Registry64Format)
            .setValue(company_ + QStringLiteral("/3.12/InstallPath/Default"), folder);
    }
    ~RegisteredPython() { QSettings(root(), QSettings::Registry64Format).remove(company_); }
    RegisteredPython(const RegisteredPython&) = delete;
    RegisteredPython& operator=(const RegisteredPython&) = delete;

private:
    static QString root() { return QStringLiteral("HKEY_CURRENT_USER\\Software\\Python"); }
    QString company_;
};
#endif

// Whether `text` names the file at `path` (Windows paths ignore case).
bool mentions(const QString& text, const QString& path) {
    return text.contains(path, Qt::CaseInsensitive);
}

// Whether a file of that name is anywhere under `folder`.
bool holdsFile(const std::string& folder, const QString& name) {
    QDirIterator it(QString::fromStdString(folder), {name}, QDir::Files,
                    QDirIterator::Subdirectories);
    return it.hasNext();
}

}  // namespace

class PythonSetupWinTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(i18n::Init("en_US").has_value()); }
    void cleanup();
    void setsUpPythonBesideTheProgramFromSettings();

private:
    void listsTheRegisteredPythonButNotTheAlias(const QString& registered, const QString& alias);
    QDialog* openSetUp(const std::string& installerUrl);
    void refusesAWrongInstaller(QDialog* dialog);
    void installsAndUsesTheRightOne(QDialog* dialog);
    template <typename T>
    T* part(QDialog* dialog, const char* name) {
        return dialog->findChild<T*>(QString::fromLatin1(name));
    }

    WindowFixture fx_;
    bool opened_ = false;
    TempDir tmp_;
    std::string target_ = tmp_.file("python");  // the program's python folder
    std::string temp_ = tmp_.file("temp");      // the system's temporary folder
    QByteArray installer_;
    QByteArray sha256_;            // the one the set-up is given
    bool plannedInstall_ = false;  // the plan the set-up made installs a Python
};

void PythonSetupWinTest::cleanup() {
    if (opened_) {
        delete fx_.app().window->findChild<QDialog*>(QStringLiteral("pythonSetupDialog"));
    }
    fx_.tearDown();
    opened_ = false;
}

void PythonSetupWinTest::setsUpPythonBesideTheProgramFromSettings() {
#ifndef _WIN32
    QSKIP("the registry, Store aliases and the official installer are Windows'");
#else
    installer_ = QByteArray::fromStdString(readWholeFile(VELNAROD_STAND_IN_INSTALLER));
    QVERIFY(!installer_.isEmpty());
    LoopbackFileServer server;
    server.serve("/python/python-3.12.10-amd64.exe", installer_);
    // Small pieces: the download moves the progress bar several times.
    server.pace(16 * 1024, std::chrono::milliseconds(5));

    const QString registered = standInPython(tmp_.file("registered"));
    const RegisteredPython registration(QFileInfo(registered).path());
    const QString alias = standInPython(tmp_.file("WindowsApps"));
    const ScopedEnv path("PATH",
                         tmp_.file("WindowsApps") + ";" + platform::getEnv("PATH").value_or(""));
    fs::create_directories(platform::toPath(target_));
    const ScopedEnv home("VELNAROD_PYTHON_DIR", target_);
    // Where the set-up downloads to, to see that nothing stays there.
    fs::create_directories(platform::toPath(temp_));
    const ScopedEnv tmp("TMP", temp_);
    const ScopedEnv temp("TEMP", temp_);
    // What the installer puts beside the program: a Python that answers.
    const ScopedEnv python("VELNAROD_STAND_IN_PYTHON", registered.toStdString());

    fx_.setUp();
    opened_ = true;
    QVERIFY(fx_.open());
    listsTheRegisteredPythonButNotTheAlias(registered, alias);
    if (QTest::currentTestFailed()) {
        return;
    }
    QDialog* dialog = openSetUp(server.address() + "/python/python-3.12.10-amd64.exe");
    QVERIFY(dialog != nullptr);
    refusesAWrongInstaller(dialog);
    if (QTest::currentTestFailed()) {
        return;
    }
    installsAndUsesTheRightOne(dialog);
#endif
}

void PythonSetupWinTest::listsTheRegisteredPythonButNotTheAlias(const QString& registered,
                                                                const QString& alias) {
    openSettings(fx_.app());
    QVERIFY(find<QLabel>(fx_.app(), "pythonInUseLabel") != nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(fx_.app().pythons.isKnown(), 60000);
    const QString inUse = find<QLabel>(fx_.app(), "pythonInUseLabel")->text();
    QVERIFY2(mentions(inUse, registered), qPrintable(inUse));
    QVERIFY2(inUse.contains(QString::fromStdString(i18n::T("python.origin.registry"))),
             qPrintable(inUse));
    const QStringList listed = options(find<QComboBox>(fx_.app(), "foundPythonSelect"));
    const QString all = listed.join(QLatin1Char('\n'));
    QVERIFY2(mentions(all, registered), qPrintable(all));
    QVERIFY2(!mentions(all, alias), qPrintable(all));
}

// Presses the Settings button; the set-up it opens gets the installer from
// `installerUrl`, under the hash the test holds at the time.
QDialog* PythonSetupWinTest::openSetUp(const std::string& installerUrl) {
    fx_.app().adjustSetupPlan = [installerUrl, this](services::PythonSetupPlan& plan) {
        plannedInstall_ = plan.installsPython;
        plan.installerUrl = QString::fromStdString(installerUrl);
        plan.installerSha256 = sha256_;
    };
    QTest::mouseClick(find<QPushButton>(fx_.app(), "setUpPythonJupyterButton"), Qt::LeftButton);
    auto* dialog = fx_.app().window->findChild<QDialog*>(QStringLiteral("pythonSetupDialog"));
    if (dialog == nullptr || !plannedInstall_) {
        return nullptr;  // a venv on some Python found would be planned instead
    }
    const QString plan = part<QLabel>(dialog, "setupPlanLabel")->text();
    if (!plan.contains(QString::fromStdString(installerUrl)) ||
        !plan.contains(QDir::toNativeSeparators(QString::fromStdString(target_)))) {
        qWarning("the plan shown: %s", qPrintable(plan));
        return nullptr;
    }
    return dialog;
}

void PythonSetupWinTest::refusesAWrongInstaller(QDialog* dialog) {
    sha256_ = QByteArray(64, '0');
    auto* start = part<QPushButton>(dialog, "setupStartButton");
    QTest::mouseClick(start, Qt::LeftButton);
    QVERIFY(!start->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(start->isEnabled(), 60000);
    const QString status = part<QLabel>(dialog, "setupStatusLabel")->text();
    QVERIFY2(status.contains(QStringLiteral("SHA-256")), qPrintable(status));
    QVERIFY(!fs::exists(platform::toPath(target_)) || fs::is_empty(platform::toPath(target_)));
    // The download goes with the set-up's folder.
    QTRY_VERIFY(!holdsFile(temp_, QStringLiteral("installer.exe")));
}

void PythonSetupWinTest::installsAndUsesTheRightOne(QDialog* dialog) {
    sha256_ = QCryptographicHash::hash(installer_, QCryptographicHash::Sha256).toHex();
    auto* bar = part<QProgressBar>(dialog, "setupProgressBar");
    QList<int> values;
    QObject watching;
    connect(bar, &QProgressBar::valueChanged, &watching, [&values](int value) { values << value; });
    QTest::mouseClick(part<QPushButton>(dialog, "setupStartButton"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(part<QPushButton>(dialog, "setupStartButton")->isHidden(), 120000);
    QVERIFY(plannedInstall_);

    const QString interpreter = services::pythonInterpreterIn(QString::fromStdString(target_));
    const QString status = part<QLabel>(dialog, "setupStatusLabel")->text();
    QVERIFY2(status.contains(interpreter), qPrintable(status));
    QCOMPARE(bar->value(), bar->maximum());
    const auto between = std::count_if(values.begin(), values.end(), [bar](int value) {
        return value > 0 && value < bar->maximum();
    });
    QVERIFY2(between >= 3, qPrintable(QStringLiteral("%1 steps of progress").arg(between)));
    // pip ran on the installed Python: what it wrote (the stand-in's answer) is in the details.
    const QString details = part<QPlainTextEdit>(dialog, "setupDetailsView")->toPlainText();
    QVERIFY2(details.contains(QStringLiteral(R"("version": "3.12.10")")), qPrintable(details));
    const std::string args = readWholeFile(platform::joinPath(target_, "installer-args.txt"));
    QVERIFY2(args.find("/quiet\n") != std::string::npos, args.c_str());
    QVERIFY2(args.find("TargetDir=" +
                       QDir::toNativeSeparators(QString::fromStdString(target_)).toStdString() +
                       "\n") != std::string::npos,
             args.c_str());

    // The program finds the Python again and uses the one beside it.
    QTRY_VERIFY_WITH_TIMEOUT(fx_.app().pythons.isKnown() && fx_.app().pythons.resolved(), 60000);
    const auto used = fx_.app().pythons.resolved();
    QCOMPARE(QString::fromStdString(used->candidate.interpreter).toLower(), interpreter.toLower());
    QCOMPARE(used->candidate.origin, check::PythonOrigin::ProgramFolder);
    const QString inUse = find<QLabel>(fx_.app(), "pythonInUseLabel")->text();
    QVERIFY2(mentions(inUse, interpreter), qPrintable(inUse));
    QVERIFY2(inUse.contains(QString::fromStdString(i18n::T("python.origin.programFolder"))),
             qPrintable(inUse));
}

QTEST_MAIN(PythonSetupWinTest)
#include "python_setup_win_test.moc"
