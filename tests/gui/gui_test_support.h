#pragma once

// Helpers for the QtTest suites that drive the real window offscreen.

#include "app.h"
#include "config/config.h"
#include "support/fake_openai_server.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

#include <memory>
#include <string>
#include <vector>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QObject>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QString>
#include <QWidget>

namespace velnarod::test {

// A widget of the window's current content, by object name. Looking inside
// the current content matters: a rebuilt content leaves the old widgets
// alive until their deferred deletion.
template <typename T>
T* find(const gui::App& app, const char* name) {
    return app.window->centralWidget()->findChild<T*>(QString::fromLatin1(name));
}

// The message boxes currently shown over the window, oldest first.
std::vector<QMessageBox*> openDialogs(const gui::App& app);

// Waits (up to the usual QTRY timeout) for a message box to be shown and
// gives the first one, or nullptr.
QMessageBox* waitForDialog(const gui::App& app);

// Closes every message box and lets Qt delete them.
void closeDialogs(const gui::App& app);

// The generation workbench's controls, as a user sees them.
struct Workbench {
    QLineEdit* projectName;
    QPlainTextEdit* task;
    QPlainTextEdit* preview;
    QLabel* status;
    QPushButton* generate;
    QPushButton* cancel;
    QPushButton* exportButton;
    QPushButton* previewButton;
    QProgressBar* progress;
};
Workbench workbench(const gui::App& app);

// The Settings page's provider entries, its checks of them, and its buttons.
struct SettingsPage {
    QComboBox* provider;
    QLineEdit* apiKey;
    QLineEdit* apiBase;
    QComboBox* modelSelect;
    QLineEdit* modelEntry;
    QPushButton* refresh;
    QLabel* modelNote;
    QPushButton* test;
    QLabel* connectionNote;
    QComboBox* language;
    QPushButton* save;
};
SettingsPage settingsPage(const gui::App& app);

// Opens the settings tab as a user does, which builds its panel the first time.
void openSettings(const gui::App& app);

// Picks an option the way a user does: through the opened drop-down list,
// so it also works when the option is already the chosen one.
bool chooseOption(QComboBox* box, const QString& text);

// Makes "openai" the current provider with enabled settings.
void configureOpenAi(config::Config& cfg, const std::string& apiBase,
                     const std::string& model = "gpt-test", const std::string& apiKey = "sk-test");

// Puts a stand-in for Jupyter at `path`: a script that writes its arguments,
// its OPENAI_API_KEY, its working folder ("cwd") and a copy of the notebook
// it was given (its last argument) into the folder
// named by JUPYTER_RECORD, then exits. It needs no search path.
void installFakeJupyter(const std::string& path);

// A window over a configuration in a fresh folder, made anew for each test.
class WindowFixture {
public:
    // A fresh folder, and an English configuration whose file lives in its
    // "config" folder.
    void setUp();
    // Builds the window and waits until it is shown.
    bool open();
    // Closes the dialogs, then drops the window, the configuration and the folder.
    void tearDown();

    TempDir& dir() { return *dir_; }
    config::Config& cfg() { return *cfg_; }
    gui::App& app() { return *app_; }

private:
    std::unique_ptr<TempDir> dir_;
    std::unique_ptr<config::Config> cfg_;
    std::unique_ptr<gui::App> app_;
};

// Base of the suites that drive the window against one fake chat-completion
// server: English, the server started once for the suite, a fresh window
// folder for every test, and Qt's file-dialog state kept out of the real home.
class ServedWindowSuite : public QObject {
    Q_OBJECT

protected:
    // `reply`, when given, is the content the server answers every request with.
    explicit ServedWindowSuite(std::string reply = {}) : reply_(std::move(reply)) {}
    // After the fixture is set up, before each test.
    virtual void setUpTest() {}
    // After the fixture is torn down, after each test.
    virtual void tearDownTest() {}

    WindowFixture fx_;
    std::unique_ptr<FakeOpenAiServer> server_;

private slots:
    void initTestCase();
    void init();
    void cleanup();

private:
    std::string reply_;
    TempDir settingsHome_;
    ScopedEnv xdgConfig_{"XDG_CONFIG_HOME", settingsHome_.path()};
};

// Points the proxy settings at a closed port on this computer for the life
// of the object: a request the window sends to another computer fails at
// once instead of leaving the machine (loopback skips the proxy).
class NoInternet {
    ScopedEnv http_{"http_proxy", "http://127.0.0.1:9"};
    ScopedEnv https_{"https_proxy", "http://127.0.0.1:9"};
    ScopedEnv noProxy_{"no_proxy", std::nullopt};
};

// The items of a combo box, in order.
QStringList options(const QComboBox* box);

}  // namespace velnarod::test
