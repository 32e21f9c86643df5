// Export through the save dialog and preview through a Jupyter stand-in that
// records how it was started: a script, or on Windows the probe program.

#include "app.h"
#include "check/found_python.h"
#include "gui_test_support.h"
#include "i18n/i18n.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "python_paths.h"
#include "support/fake_openai_server.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

#ifdef _WIN32
#include "support/probe_child_win.h"

#include <nlohmann/json.hpp>
#endif

#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace velnarod;
using namespace velnarod::test;

namespace {

constexpr const char* kReply = "```python\nprint('hi')\n```\n";

// What the Jupyter stand-in was started with.
struct JupyterRecord {
    std::vector<std::string> args;
    std::string key;  // its OPENAI_API_KEY, "<unset>" when it had none
};

#ifdef _WIN32

constexpr const char* kJupyterFile = "jupyter.exe";
constexpr const char* kPathListSeparator = ";";

// The probe child under Jupyter's name: it reports its arguments and the
// variable named by VELNAROD_PROBE_ENV, as JSON, into VELNAROD_PROBE_OUT.
class JupyterStandIn {
public:
    explicit JupyterStandIn(const std::string& dir)
        : file_(dir + "\\probe.json"), out_("VELNAROD_PROBE_OUT", file_),
          env_("VELNAROD_PROBE_ENV", "OPENAI_API_KEY") {}

    static void install(const std::string& path) { test::placeProbe(path); }

    bool ran() const { return std::filesystem::exists(platform::toPath(file_)); }

    JupyterRecord record() const {
        const auto report = nlohmann::json::parse(test::readWholeFile(file_));
        JupyterRecord r{report["args"].get<std::vector<std::string>>(), "<unset>"};
        if (report["env"].is_string()) {
            r.key = report["env"].get<std::string>();
        }
        return r;
    }

private:
    std::string file_;
    test::ScopedEnv out_;
    test::ScopedEnv env_;
};

#else

constexpr const char* kJupyterFile = "jupyter";
constexpr const char* kPathListSeparator = ":";

// The script stand-in of the test support, recording into JUPYTER_RECORD.
class JupyterStandIn {
public:
    explicit JupyterStandIn(const std::string& dir) : dir_(dir), record_("JUPYTER_RECORD", dir) {}

    static void install(const std::string& path) { installFakeJupyter(path); }

    bool ran() const { return std::filesystem::exists(dir_ + "/args"); }

    JupyterRecord record() const {
        JupyterRecord r{{}, test::readWholeFile(dir_ + "/key")};
        std::istringstream lines(test::readWholeFile(dir_ + "/args"));
        for (std::string line; std::getline(lines, line);) {
            r.args.push_back(line);
        }
        return r;
    }

    // The notebook as it was when the stand-in read it.
    std::string notebookSeen() const { return test::readWholeFile(dir_ + "/notebook"); }
    std::string workingFolder() const {
        const std::string cwd = test::readWholeFile(dir_ + "/cwd");
        return cwd.substr(0, cwd.find('\n'));
    }

private:
    std::string dir_;
    test::ScopedEnv record_;
};

#endif

// The stand-in on the search path, recording into "record", and no Python
// folder beside the program.
struct JupyterOnSearchPath {
    explicit JupyterOnSearchPath(const test::TempDir& dir)
        : record(dir.file("record")), bin(dir.file("bin")), jupyter(makeFolder(record)),
          path("PATH", bin + kPathListSeparator + platform::getEnv("PATH").value_or("")),
          python("VELNAROD_PYTHON_DIR", dir.file("no-python-here")) {
        JupyterStandIn::install(platform::joinPath(bin, kJupyterFile));
    }
    static const std::string& makeFolder(const std::string& folder) {
        std::filesystem::create_directories(platform::toPath(folder));
        return folder;
    }

    std::string record;
    std::string bin;
    JupyterStandIn jupyter;
    test::ScopedEnv path;
    test::ScopedEnv python;
};

QFileDialog* waitForSaveDialog(const gui::App& app) {
    QFileDialog* found = nullptr;
    (void)QTest::qWaitFor(
        [&] {
            found = app.window->findChild<QFileDialog*>(QStringLiteral("exportDialog"));
            return found != nullptr && found->isVisible();
        },
        5000);
    return found;
}

}  // namespace

class ExportPreviewTest : public test::ServedWindowSuite {
    Q_OBJECT

public:
    ExportPreviewTest() : ServedWindowSuite(kReply) {}

private slots:
    void exportProposesTheProjectName_data();
    void exportProposesTheProjectName();
    void exportWritesAndReplacesTheFile();
    void exportIntoAMissingFolderShowsTheError();
    void cancelledExportDoesNothing();
    void previewStartsJupyterFromTheSearchPath();
    void previewPrefersTheLauncherInThePythonFolder();
    void previewWithoutJupyterOffersAPython();
    void previewRunsTheNotebookModuleOfTheFoundPython();
#ifndef _WIN32
    void previewFolderIsPrivateAndHidesPlantedModules();
#endif

private:
    void setUpTest() override;
    void tearDownTest() override;
    void generate();
    QPushButton* button(const char* name) {
        return find<QPushButton>(fx_.app(), name);
    }

    std::vector<std::unique_ptr<test::ScopedEnv>> tmpdir_;
};

void ExportPreviewTest::setUpTest() {
    // Temporary notebooks of the preview land in the test's folder.
    for (const char* name : {"TMPDIR", "TMP", "TEMP"}) {
        tmpdir_.push_back(std::make_unique<test::ScopedEnv>(name, fx_.dir().path()));
    }
    configureOpenAi(fx_.cfg(), server_->apiBase(), "gpt-test", "sk-preview");
}

void ExportPreviewTest::tearDownTest() {
    tmpdir_.clear();
}

// A successful generation, so that export and preview are enabled.
void ExportPreviewTest::generate() {
    QVERIFY(fx_.open());
    // No Python on this computer unless a test gives one: the machine's own
    // would serve the previews.
    fx_.app().pythons.setFound({});
    find<QPlainTextEdit>(fx_.app(), "taskDescriptionEntry")->setPlainText(QStringLiteral("t"));
    QTest::mouseClick(button("generateButton"), Qt::LeftButton);
    QTRY_VERIFY(button("exportButton")->isEnabled());
    closeDialogs(fx_.app());
}

void ExportPreviewTest::exportProposesTheProjectName_data() {
    // clang-format off
    QTest::addColumn<QString>("project");
    QTest::addColumn<QString>("proposed");
    QTest::newRow("empty") << "" << "AI_Project.ipynb";
    QTest::newRow("typed, unchanged") << " My project*? " << " My project*? .ipynb";
    // clang-format on
}

void ExportPreviewTest::exportProposesTheProjectName() {
    QFETCH(QString, project);
    generate();
    // The name at the time of the export counts, not the one generated with.
    find<QLineEdit>(fx_.app(), "projectNameEntry")->setText(project);
    QTest::mouseClick(button("exportButton"), Qt::LeftButton);
    QFileDialog* dialog = waitForSaveDialog(fx_.app());
    QVERIFY(dialog != nullptr);
    QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptSave);
    QCOMPARE(dialog->nameFilters(), QStringList{"*.ipynb"});
    QCOMPARE(dialog->selectedFiles().size(), 1);
    QTEST(QFileInfo(dialog->selectedFiles().front()).fileName(), "proposed");
    dialog->reject();
}

void ExportPreviewTest::exportWritesAndReplacesTheFile() {
    generate();
    const QString path = QString::fromStdString(fx_.dir().file("out.ipynb"));
    for (int round = 0; round < 2; ++round) {
        QTest::mouseClick(button("exportButton"), Qt::LeftButton);
        QFileDialog* dialog = waitForSaveDialog(fx_.app());
        QVERIFY(dialog != nullptr);
        if (round == 1) {
            // The dialog asks before replacing; say yes.
            QTimer::singleShot(0, dialog, [dialog] {
                for (auto* box : dialog->findChildren<QMessageBox*>()) {
                    box->button(QMessageBox::Yes)->click();
                }
            });
        }
        dialog->selectFile(path);
        static_cast<QDialog*>(dialog)->accept();  // as the Save button does
        QMessageBox* done = test::waitForDialog(fx_.app());
        QVERIFY(done != nullptr);
        QCOMPARE(done->windowTitle(), QStringLiteral("Success"));
        QCOMPARE(done->text(), QStringLiteral("Notebook saved to:\n") + path);
        closeDialogs(fx_.app());
    }
    const std::string written = test::readWholeFile(path.toStdString());
    QVERIFY(written.find("print('hi')") != std::string::npos);
    QVERIFY(written.find("\"nbformat\": 4") != std::string::npos);
    // Only the notebook is left in the folder: nothing half-written beside it.
    int files = 0;
    for (const auto& entry :
         std::filesystem::directory_iterator(platform::toPath(fx_.dir().path()))) {
        files += entry.is_regular_file() ? 1 : 0;
    }
    QCOMPARE(files, 1);
}

void ExportPreviewTest::exportIntoAMissingFolderShowsTheError() {
    generate();
    QTest::mouseClick(button("exportButton"), Qt::LeftButton);
    QFileDialog* dialog = waitForSaveDialog(fx_.app());
    QVERIFY(dialog != nullptr);
    dialog->selectFile(QString::fromStdString(fx_.dir().file("missing/out.ipynb")));
    static_cast<QDialog*>(dialog)->accept();
    QMessageBox* error = test::waitForDialog(fx_.app());
    QVERIFY(error != nullptr);
    QCOMPARE(error->icon(), QMessageBox::Critical);
    // Save's own text, with no prefix.
    QVERIFY2(error->text().startsWith(QStringLiteral("failed to write notebook: ")),
             qPrintable(error->text()));
}

void ExportPreviewTest::cancelledExportDoesNothing() {
    generate();
    QTest::mouseClick(button("exportButton"), Qt::LeftButton);
    QFileDialog* dialog = waitForSaveDialog(fx_.app());
    QVERIFY(dialog != nullptr);
    dialog->reject();
    QCoreApplication::processEvents();
    QVERIFY(test::openDialogs(fx_.app()).empty());
}

void ExportPreviewTest::previewStartsJupyterFromTheSearchPath() {
    JupyterOnSearchPath onPath(fx_.dir());
    const JupyterStandIn& jupyter = onPath.jupyter;
    test::ScopedEnv key("OPENAI_API_KEY", std::nullopt);

    generate();
    QTest::mouseClick(button("previewButton"), Qt::LeftButton);
    QTRY_VERIFY(jupyter.ran());

    const JupyterRecord started = jupyter.record();
    QCOMPARE(started.args.front(), std::string("notebook"));
    const std::string& notebookPath = started.args.back();
    const std::filesystem::path folder = platform::toPath(notebookPath).parent_path();
    const std::string name = platform::fromPath(platform::toPath(notebookPath).filename());
    QVERIFY2(name.starts_with("velnarod_") && name.ends_with(".ipynb"), name.c_str());
    QCOMPARE(platform::fromPath(folder.parent_path()), fx_.dir().path());
    // Jupyter serves that folder alone, on the loopback address.
    const std::string root = platform::fromPath(folder);
    for (const std::string& option :
         {"--ServerApp.root_dir=" + root, "--NotebookApp.notebook_dir=" + root,
          std::string("--ip=127.0.0.1"), std::string("--ServerApp.allow_remote_access=False")}) {
        QVERIFY2(std::ranges::find(started.args, option) != started.args.end(), option.c_str());
    }
#ifndef _WIN32
    QCOMPARE(jupyter.notebookSeen(), test::readWholeFile(notebookPath));
    QCOMPARE(jupyter.workingFolder(), root);
#endif
    QVERIFY(test::readWholeFile(notebookPath).find("print('hi')") != std::string::npos);
    // The key reaches the child only.
    QCOMPARE(started.key, std::string("sk-preview"));
    QVERIFY(!platform::getEnv("OPENAI_API_KEY").has_value());
    QVERIFY(test::openDialogs(fx_.app()).empty());
}

void ExportPreviewTest::previewPrefersTheLauncherInThePythonFolder() {
    const std::string home = fx_.dir().file("python");
    JupyterStandIn::install(
        services::jupyterLauncherIn(QString::fromStdString(home)).toStdString());
    const std::string record = fx_.dir().file("record");
    std::filesystem::create_directories(platform::toPath(record));
    JupyterStandIn jupyter(record);
    test::ScopedEnv path("PATH", fx_.dir().file("empty-bin"));
    test::ScopedEnv python("VELNAROD_PYTHON_DIR", home);

    generate();
    QTest::mouseClick(button("previewButton"), Qt::LeftButton);
    QTRY_VERIFY(jupyter.ran());
    QVERIFY(test::openDialogs(fx_.app()).empty());
}

// No Jupyter anywhere and no usable Python: a Python is offered instead of
// a dead end, and the notebook was still written for the preview.
void ExportPreviewTest::previewWithoutJupyterOffersAPython() {
    test::ScopedEnv path("PATH", fx_.dir().file("empty-bin"));
    test::ScopedEnv python("VELNAROD_PYTHON_DIR", fx_.dir().file("no-python-here"));

    generate();
    QTest::mouseClick(button("previewButton"), Qt::LeftButton);
    QMessageBox* offer = test::waitForDialog(fx_.app());
    QVERIFY(offer != nullptr);
    QCOMPARE(offer->objectName(), QStringLiteral("missingPythonDialog"));
    for (const char* name : {"setUpPythonButton", "choosePythonButton", "cancelPythonButton"}) {
        QVERIFY2(offer->findChild<QPushButton*>(name) != nullptr, name);
    }
    // The notebook was still written for the preview.
    bool temporary = false;
    for (const auto& entry :
         std::filesystem::directory_iterator(platform::toPath(fx_.dir().path()))) {
        temporary |= platform::fromPath(entry.path().filename()).starts_with("velnarod_");
    }
    QVERIFY(temporary);
}

// A usable Python without a Jupyter launcher beside it serves the preview
// with its own notebook module.
void ExportPreviewTest::previewRunsTheNotebookModuleOfTheFoundPython() {
    const std::string record = fx_.dir().file("record");
    std::filesystem::create_directories(platform::toPath(record));
    const std::string interpreter = platform::joinPath(
        fx_.dir().file("found"), kJupyterFile == std::string("jupyter") ? "python3" : "python.exe");
    JupyterStandIn::install(interpreter);
    JupyterStandIn standIn(record);
    test::ScopedEnv path("PATH", fx_.dir().file("empty-bin"));
    test::ScopedEnv python("VELNAROD_PYTHON_DIR", fx_.dir().file("no-python-here"));

    generate();
    check::FoundPython found{
        {interpreter, check::PythonOrigin::Registry},
        check::readPythonProbe(R"({"version": "3.12.10", "executable": "", "modules": )"
                               R"({"notebook": true, "nbclient": true, "ipykernel": true}})")};
    fx_.app().pythons.setFound({found});
    QTest::mouseClick(button("previewButton"), Qt::LeftButton);
    QTRY_VERIFY(standIn.ran());
    const JupyterRecord started = standIn.record();
    QCOMPARE(std::vector<std::string>(started.args.begin(), started.args.begin() + 3),
             (std::vector<std::string>{"-I", "-m", "notebook"}));
    QCOMPARE(started.key, std::string("sk-preview"));
    QVERIFY(test::openDialogs(fx_.app()).empty());
}

#ifndef _WIN32
// Another user can write into the shared temporary folder; a kernel started
// there imports what they planted (pandas.py, with the key in its
// environment). The preview's folder is the user's alone, and a kernel
// started in it (Jupyter starts kernels in the notebook's folder) does not
// see the planted module.
void ExportPreviewTest::previewFolderIsPrivateAndHidesPlantedModules() {
    JupyterOnSearchPath onPath(fx_.dir());
    const JupyterStandIn& jupyter = onPath.jupyter;
    test::writeWholeFile(fx_.dir().file("velnarod_planted.py"), "import sys\nsys.exit(7)\n");

    generate();
    std::set<std::string> folders;
    for (int round = 0; round < 2; ++round) {
        std::filesystem::remove(onPath.record + "/args");
        QTest::mouseClick(button("previewButton"), Qt::LeftButton);
        QTRY_VERIFY(jupyter.ran());
        const std::string folder = jupyter.workingFolder();
        QVERIFY((std::filesystem::status(folder).permissions() & std::filesystem::perms::all) ==
                std::filesystem::perms::owner_all);
        QVERIFY(!std::filesystem::exists(folder + "/velnarod_planted.py"));
        const auto importIn = [](const std::string& where) {
            QProcess kernel;
            kernel.setWorkingDirectory(QString::fromStdString(where));
            kernel.start(QStringLiteral("/usr/bin/python3"),
                         {QStringLiteral("-c"), QStringLiteral("import velnarod_planted")});
            return kernel.waitForFinished(30000) ? kernel.exitCode() : -1;
        };
        QCOMPARE(importIn(fx_.dir().path()), 7);  // where the notebook used to go
        QCOMPARE(importIn(folder), 1);
        // Each preview has a folder of its own.
        QVERIFY(folders.insert(folder).second);
    }
}
#endif

QTEST_MAIN(ExportPreviewTest)
#include "export_preview_test.moc"
