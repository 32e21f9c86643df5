/*
 * Gives GUI test cases a real App window over a throwaway folder and configuration, and the means
 * to find, click and close what it shows. For each case init() prepares folder and configuration,
 * the case adjusts the settings and calls open(), and cleanup() takes everything down in reverse.
 * The fake server is started once per suite and shared by its cases. Widgets are looked up by
 * object name and handed out as plain pointers that the window owns.
 */
#include "gui_test_support.h"

#include "config_file.h"
#include "i18n/i18n.h"

#include <filesystem>

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QTabWidget>
#include <QTest>

namespace velnarod::test {

std::vector<QMessageBox*> openDialogs(const gui::App& app) {
    std::vector<QMessageBox*> shown;
    // The search covers only boxes parented to the window. A closed box can linger until it is
    // deleted, hence the test for visibility.
    for (auto* box : app.window->findChildren<QMessageBox*>()) {
        if (box->isVisible()) {
            shown.push_back(box);
        }
    }
    return shown;
}

// Returns at once if a box is already open. The result of the wait is ignored because the second
// look decides: after 5 seconds without a box it yields null.
QMessageBox* waitForDialog(const gui::App& app) {
    (void)QTest::qWaitFor([&] { return !openDialogs(app).empty(); }, 5000);
    const auto shown = openDialogs(app);
    return shown.empty() ? nullptr : shown.front();
}

void closeDialogs(const gui::App& app) {
    for (auto* box : openDialogs(app)) {
        box->done(QMessageBox::Ok);
    }
    // Carries out pending deleteLater() calls now, so closed boxes are gone before the caller goes
    // on.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

bool chooseOption(QComboBox* box, const QString& text) {
    const int index = box->findText(text, Qt::MatchExactly);
    if (index < 0) {
        return false;
    }
    // Picks the row through the popup as a user would, which also emits activated();
    // setCurrentIndex() would not.
    box->showPopup();
    QAbstractItemView* view = box->view();
    if (!QTest::qWaitForWindowExposed(view->window())) {
        return false;
    }
    const QRect item = view->visualRect(view->model()->index(index, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, item.center());
    return QTest::qWaitFor([&] { return !view->isVisible(); }, 5000);
}

void configureOpenAi(config::Config& cfg, const std::string& apiBase, const std::string& model,
                     const std::string& apiKey) {
    // Key and model are both strings and stand in the opposite order to this function's
    // parameters, so a swap would compile.
    cfg.SaveProviderConfig("openai", apiKey, model, apiBase);
    cfg.SetCurrentProvider("openai");
}

void installFakeJupyter(const std::string& path) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // The arguments go to a temporary name and are moved into place last: once "args" exists, the
    // other records are complete. The key record tells an unset variable from an empty one.
    writeWholeFile(path, "#!/bin/sh\n"
                         "printf '%s\\n' \"$@\" > \"$JUPYTER_RECORD/args.tmp\"\n"
                         "printf '%s' \"${OPENAI_API_KEY-<unset>}\" > \"$JUPYTER_RECORD/key\"\n"
                         "pwd > \"$JUPYTER_RECORD/cwd\"\n"
                         "for last; do :; done\n"
                         "/bin/cat \"$last\" > \"$JUPYTER_RECORD/notebook\"\n"
                         "/bin/mv \"$JUPYTER_RECORD/args.tmp\" \"$JUPYTER_RECORD/args\"\n");
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

void WindowFixture::setUp() {
    dir_ = std::make_unique<TempDir>();
    cfg_ = services::makeConfig(dir_->file("config"));
    (void)cfg_->Load();  // creates the folder; there is no file yet
    cfg_->UI.Language = "en_US";
}

bool WindowFixture::open() {
    app_ = std::make_unique<gui::App>(*cfg_, QString::fromStdString(dir_->file("history")));
    app_->window->show();
    return QTest::qWaitForWindowExposed(app_->window.get());
}

// A case may never have opened a window, so app_ can be null. The App goes before the
// configuration and folder it was built on.
void WindowFixture::tearDown() {
    if (app_) {
        closeDialogs(*app_);
    }
    app_.reset();
    cfg_.reset();
    dir_.reset();
}

QStringList options(const QComboBox* box) {
    QStringList items;
    for (int i = 0; i < box->count(); ++i) {
        items << box->itemText(i);
    }
    return items;
}

void openSettings(const gui::App& app) {
    find<QTabWidget>(app, "mainTabs")->setCurrentIndex(1);
}

// Filled by position: the four buttons share a type, so a wrong order would compile. Look them up
// again after the window's content is rebuilt.
Workbench workbench(const gui::App& app) {
    return {find<QLineEdit>(app, "projectNameEntry"),
            find<QPlainTextEdit>(app, "taskDescriptionEntry"),
            find<QPlainTextEdit>(app, "previewEntry"),
            find<QLabel>(app, "statusText"),
            find<QPushButton>(app, "generateButton"),
            find<QPushButton>(app, "cancelButton"),
            find<QPushButton>(app, "exportButton"),
            find<QPushButton>(app, "previewButton"),
            find<QProgressBar>(app, "generationProgressBar")};
}

SettingsPage settingsPage(const gui::App& app) {
    return {
        find<QComboBox>(app, "providerSelect"),   find<QLineEdit>(app, "apiKeyEntry"),
        find<QLineEdit>(app, "apiBaseEntry"),     find<QComboBox>(app, "modelSelect"),
        find<QLineEdit>(app, "modelEntry"),       find<QPushButton>(app, "refreshModelsButton"),
        find<QLabel>(app, "modelListNoteLabel"),  find<QPushButton>(app, "testConnectionButton"),
        find<QLabel>(app, "connectionNoteLabel"), find<QComboBox>(app, "languageSelect"),
        find<QPushButton>(app, "saveButton")};
}

void ServedWindowSuite::initTestCase() {
    QVERIFY(i18n::Init("en_US").has_value());
    server_ = std::make_unique<FakeOpenAiServer>();
    QVERIFY2(server_->started().has_value(), "the fake chat-completion server did not start");
    if (!reply_.empty()) {
        QVERIFY(server_->replyWithContent(reply_).has_value());
    }
}

// The hook runs after setUp(), so it can already change the configuration.
void ServedWindowSuite::init() {
    fx_.setUp();
    setUpTest();
}

void ServedWindowSuite::cleanup() {
    // The window, configuration and folder are gone before tearDownTest() runs.
    fx_.tearDown();
    tearDownTest();
}

}  // namespace velnarod::test
