// The settings tab of the real window: how it fills itself from the
// configuration, its save checks and the language switch. (What it asks a
// service before saving is in settings_checks_test.)

#include "app.h"
#include "check/found_python.h"
#include "config_file.h"
#include "gui_test_support.h"
#include "i18n/i18n.h"
#include "password_entry.h"
#include "platform/files.h"
#include "support/temp_dir.h"

#include <filesystem>
#include <memory>

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace velnarod;
using namespace velnarod::test;

namespace {

const QString kOpenAiBase = QStringLiteral("https://api.openai.com/v1");
const QString kBaiLianBase = QStringLiteral("https://dashscope.aliyuncs.com/compatible-mode/v1");
const QString kZhiPuBase = QStringLiteral("https://open.bigmodel.cn/api/paas/v4");

}  // namespace

// Qt Test runs the private slots as tests in the order declared, except initTestCase(), init(),
// cleanup() and the "_data" ones, which supply rows. Around each test or row, init() sets up fx_
// and cleanup() takes it down. A test that needs given settings puts them in fx_.cfg() before
// startApp(), because the panel fills its fields from there as it comes up.
class ConfigPanelTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void freshConfigurationShowsOpenAi();
    void choosingAProviderFillsItsCatalogueValues();
    void storedSettingsAreShown_data();
    void storedSettingsAreShown();
    void unknownCurrentProviderLeavesTheFormAsBuilt();
    void revealShowsTheKeyUntilToggledBack();
    void saveChecks_data();
    void saveChecks();
    void saveStoresSettingsAndMakesProviderCurrent();
    void configuredLanguageIsShown_data();
    void configuredLanguageIsShown();
    void languageSwitchSpeaksTheNewLanguage();
    void failedSaveIsReportedAndTheChangeKept();
    void plainHttpToAnotherComputerIsConfirmedOnce();
    void failedLanguageSaveIsReportedInTheNewLanguage();
    void pythonSectionShowsWhatWasFound();

private:
    // A folder where the file must go: every write of it fails.
    void blockTheFile() {
        // The file's own path becomes a folder, and one with something in it, so it can neither be
        // opened for writing nor be replaced by a finished file. The tests call this after
        // startApp(), so the path is still free while the window opens.
        std::filesystem::create_directories(platform::toPath(configFile() + "/in-the-way"));
    }

    void startApp();
    std::string configFile() { return fx_.cfg().GetConfigFile(); }

    test::WindowFixture fx_;
    // Choosing a provider asks its service for the model list.
    test::NoInternet noInternet_;
};

void ConfigPanelTest::initTestCase() {
    QVERIFY(i18n::Init("en_US").has_value());
}

void ConfigPanelTest::init() {
    // The language is shared by the whole process and outlives a window.
    // languageSwitchSpeaksTheNewLanguage() ends in Chinese, and
    // failedSaveIsReportedAndTheChangeKept(), which runs next, expects an English message. Labels
    // also keep the language they were built in, so the reset has to come before a window is
    // opened.
    QVERIFY(i18n::SetLanguage("en_US").has_value());
    fx_.setUp();
}

void ConfigPanelTest::cleanup() {
    fx_.tearDown();
}

void ConfigPanelTest::startApp() {
    QVERIFY(fx_.open());
    openSettings(fx_.app());
}

void ConfigPanelTest::freshConfigurationShowsOpenAi() {
    startApp();
    const SettingsPage s = settingsPage(fx_.app());
    QCOMPARE(test::options(s.provider),
             (QStringList{"OpenAI", "BaiLian", "ZhiPu", "Local (OpenAI-compatible server)"}));
    QCOMPARE(s.provider->currentText(), QStringLiteral("OpenAI"));
    // No catalogue models: the select waits for the service's list, the
    // entry takes any id.
    QVERIFY(!s.modelEntry->isHidden());
    QVERIFY(!s.modelSelect->isHidden());
    QCOMPARE(s.modelSelect->count(), 0);
    QVERIFY(find<QComboBox>(fx_.app(), "apiBaseSuggestionSelect")->isHidden());
    QCOMPARE(s.apiBase->text(), kOpenAiBase);
    QVERIFY(s.apiKey->text().isEmpty());
    QCOMPARE(s.apiKey->echoMode(), QLineEdit::Password);
    // Building the panel wrote nothing.
    QVERIFY(!std::filesystem::exists(platform::toPath(configFile())));
}

void ConfigPanelTest::choosingAProviderFillsItsCatalogueValues() {
    startApp();
    const SettingsPage s = settingsPage(fx_.app());
    s.apiKey->setText(QStringLiteral("typed-key"));

    s.modelEntry->setText(QStringLiteral("gpt-typed"));
    QVERIFY(test::chooseOption(s.provider, QStringLiteral("BaiLian")));
    QVERIFY(!s.modelEntry->isHidden());
    QVERIFY(!s.modelSelect->isHidden());
    // An id typed for another provider is not carried over.
    QVERIFY(s.modelEntry->text().isEmpty());
    QCOMPARE(test::options(s.modelSelect), (QStringList{"qwen-max", "qwen-plus", "qwen-turbo"}));
    QCOMPARE(s.modelSelect->currentText(), QStringLiteral("qwen-max"));
    QCOMPARE(s.apiBase->text(), kBaiLianBase);
    // No stored settings for BaiLian: the key field keeps what it showed.
    QCOMPARE(s.apiKey->text(), QStringLiteral("typed-key"));

    // Choosing the same provider again fills again, over the user's edits.
    s.apiBase->setText(QStringLiteral("edited"));
    // BaiLian is already the current option, so the combo box's index does not change here. The
    // refill has to react to the choice itself; a handler for index changes alone would leave
    // "edited" in the field.
    QVERIFY(test::chooseOption(s.provider, QStringLiteral("BaiLian")));
    QCOMPARE(s.apiBase->text(), kBaiLianBase);
}

// The first four columns go into the configuration, the last four are compared with the form.
// "provider" is the id the settings are stored under and "option" its label in the select:
// "bigmodel" shows as "ZhiPu".
void ConfigPanelTest::storedSettingsAreShown_data() {
    // clang-format off
    QTest::addColumn<QString>("provider");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("storedBase");
    QTest::addColumn<QString>("storedModel");
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("model");

    // Each row: what is stored, then what the panel shows.
    QTest::newRow("ZhiPu, empty base")
        << "bigmodel" << true << "" << "glm-4-flash"
        << "ZhiPu" << "zk" << kZhiPuBase << "glm-4-flash";
    QTest::newRow("model not in the catalogue")
        << "bigmodel" << true << "" << "glm-9"
        << "ZhiPu" << "zk" << kZhiPuBase << "glm-9";
    QTest::newRow("local server, no key")
        << "local" << true << "" << "llama3"
        << "Local (OpenAI-compatible server)" << "" << "http://127.0.0.1:11434/v1" << "llama3";
    QTest::newRow("stored base wins")
        << "dashscope" << true << "http://127.0.0.1:9/v1" << "qwen-plus"
        << "BaiLian" << "zk" << "http://127.0.0.1:9/v1" << "qwen-plus";
    // A provider that is not enabled is shown as if nothing were stored for it: no key, and base
    // and model from the catalogue, so qwen-max is expected although qwen-plus is stored.
    QTest::newRow("not enabled")
        << "dashscope" << false << "http://127.0.0.1:9/v1" << "qwen-plus"
        << "BaiLian" << "" << kBaiLianBase << "qwen-max";
    QTest::newRow("OpenAI with a custom model")
        << "openai" << true << "" << "my-model"
        << "OpenAI" << "zk" << kOpenAiBase << "my-model";
    // clang-format on
}

void ConfigPanelTest::storedSettingsAreShown() {
    QFETCH(QString, provider);
    QFETCH(bool, enabled);
    QFETCH(QString, storedBase);
    QFETCH(QString, storedModel);
    fx_.cfg().API.CurrentProvider = provider.toStdString();
    QFETCH(QString, key);
    // The values are enabled, key, base and model, in that order. For an enabled provider the
    // stored key is also the expected one. The disabled row stores "zk" but expects an empty
    // field, so a panel that showed a disabled provider's key would fail.
    fx_.cfg().API.Providers[provider.toStdString()] = {enabled, enabled ? key.toStdString() : "zk",
                                                       storedBase.toStdString(),
                                                       storedModel.toStdString()};
    startApp();
    const SettingsPage s = settingsPage(fx_.app());

    QTEST(s.provider->currentText(), "option");
    QTEST(s.apiKey->text(), "key");
    QTEST(s.apiBase->text(), "base");
    // A model the select does not offer shows as the other model id.
    QTEST(s.modelEntry->text().isEmpty() ? s.modelSelect->currentText() : s.modelEntry->text(),
          "model");

    // A save stores what the form shows, the catalogue's default included.
    if (enabled) {
        QTest::mouseClick(s.save, Qt::LeftButton);
        const auto stored = fx_.cfg().GetProviderConfig(provider.toStdString());
        QVERIFY(stored.has_value());
        QTEST(QString::fromStdString(stored->Model), "model");
    }
}

void ConfigPanelTest::revealShowsTheKeyUntilToggledBack() {
    startApp();
    auto* entry = qobject_cast<gui::PasswordEntry*>(settingsPage(fx_.app()).apiKey);
    QVERIFY(entry != nullptr);
    entry->setText(QStringLiteral("sk-secret"));
    entry->revealAction()->trigger();
    QCOMPARE(entry->echoMode(), QLineEdit::Normal);
    // displayText() is what the field draws, text() the real content whatever the echo mode. So
    // this check proves that the key can be read, and the text() check at the end that hiding it
    // again did not change it.
    QCOMPARE(entry->displayText(), QStringLiteral("sk-secret"));
    entry->revealAction()->trigger();
    QCOMPARE(entry->echoMode(), QLineEdit::Password);
    QCOMPARE(entry->text(), QStringLiteral("sk-secret"));
}

// An unknown id matches no option, so nothing is filled in. The select still shows OpenAI, its
// first option, but the base stays empty, where a fresh configuration gets OpenAI's address.
void ConfigPanelTest::unknownCurrentProviderLeavesTheFormAsBuilt() {
    fx_.cfg().API.CurrentProvider = "mystery";
    startApp();
    const SettingsPage s = settingsPage(fx_.app());
    QCOMPARE(s.provider->currentText(), QStringLiteral("OpenAI"));
    QVERIFY(s.apiKey->text().isEmpty());
    QVERIFY(s.apiBase->text().isEmpty());
    QVERIFY(!s.modelSelect->isHidden());
    QVERIFY(!s.modelEntry->isHidden());
    QCOMPARE(s.modelSelect->currentIndex(), -1);
    QCOMPARE(s.modelSelect->placeholderText(), QStringLiteral("(Select one)"));

    // Saving still works for whichever provider the user picks.
    QVERIFY(test::chooseOption(s.provider, QStringLiteral("ZhiPu")));
    s.apiKey->setText(QStringLiteral("k"));
    QTest::mouseClick(s.save, Qt::LeftButton);
    // The provider started as "mystery" and no dialog is awaited, so the save must have stored
    // "bigmodel" by the time the click returns.
    QCOMPARE(fx_.cfg().GetCurrentProvider(), std::string("bigmodel"));
}

void ConfigPanelTest::saveChecks_data() {
    // clang-format off
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("error");

    QTest::newRow("empty key") << "OpenAI" << "" << "gpt" << "Please enter API key";
    QTest::newRow("empty key, select model") << "ZhiPu" << "" << "" << "Please enter API key";
    QTest::newRow("empty model") << "OpenAI" << "sk" << "" << "Please enter model name";
    // A pasted line break would end the request's header early.
    const QString control = "The API key holds a line break or another control character. "
                            "Paste the key alone, without spaces or lines around it.";
    QTest::newRow("key with a line break") << "OpenAI" << "sk-abc\n" << "gpt" << control;
    QTest::newRow("key with a tab") << "ZhiPu" << "sk\tabc" << "" << control;
    // DEL is code 127, while the line break is 10 and the tab 9: a check for codes below 32 alone
    // would let this row through.
    QTest::newRow("key with DEL") << "OpenAI" << "sk\x7f" << "gpt" << control;
    // clang-format on
}

void ConfigPanelTest::saveChecks() {
    QFETCH(QString, option);
    QFETCH(QString, key);
    QFETCH(QString, model);
    startApp();
    const SettingsPage s = settingsPage(fx_.app());
    // The provider is chosen first because the choice refills the form and can empty the model
    // entry, which would undo the values set below.
    QVERIFY(test::chooseOption(s.provider, option));
    s.apiKey->setText(key);
    s.modelEntry->setText(model);
    QTest::mouseClick(s.save, Qt::LeftButton);

    const auto dialogs = test::openDialogs(fx_.app());
    QCOMPARE(dialogs.size(), std::size_t{1});
    QTEST(dialogs.front()->text(), "error");
    QVERIFY(!std::filesystem::exists(platform::toPath(configFile())));
    QCOMPARE(s.apiKey->text(), key);
}

void ConfigPanelTest::saveStoresSettingsAndMakesProviderCurrent() {
    startApp();
    const SettingsPage s = settingsPage(fx_.app());
    QVERIFY(test::chooseOption(s.provider, QStringLiteral("BaiLian")));
    s.apiKey->setText(QStringLiteral("  "));  // blanks are a key
    s.apiBase->clear();
    QVERIFY(test::chooseOption(s.modelSelect, QStringLiteral("qwen-turbo")));
    QTest::mouseClick(s.save, Qt::LeftButton);

    QMessageBox* dialog = test::waitForDialog(fx_.app());
    QVERIFY(dialog != nullptr);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Success"));
    QCOMPARE(dialog->text(), QStringLiteral("Configuration saved!"));

    // A second Config loads the file from the folder, so the checks below see what was written and
    // not what the window's own configuration holds in memory.
    config::Config reread(std::make_unique<services::ConfigFile>(fx_.dir().file("config")));
    QVERIFY(reread.Load().has_value());
    QCOMPARE(reread.GetCurrentProvider(), std::string("dashscope"));
    const auto stored = reread.GetProviderConfig("dashscope");
    QVERIFY(stored.has_value());
    QCOMPARE(stored->APIKey, std::string("  "));
    QCOMPARE(stored->Model, std::string("qwen-turbo"));
    // An empty base is stored as the catalogue's.
    QCOMPARE(QString::fromStdString(stored->APIBase), kBaiLianBase);
}

void ConfigPanelTest::configuredLanguageIsShown_data() {
    // clang-format off
    QTest::addColumn<QString>("configured");
    QTest::addColumn<QString>("shown");
    QTest::newRow("Chinese") << "zh_CN" << QStringLiteral("中文");
    QTest::newRow("English") << "en_US" << "English";
    QTest::newRow("empty") << "" << "English";
    // The code is matched exactly: zh_CN with an underscore shows 中文, while zh-CN with a hyphen
    // falls back to English, like an empty one.
    QTest::newRow("other spelling") << "zh-CN" << "English";
    // clang-format on
}

void ConfigPanelTest::configuredLanguageIsShown() {
    QFETCH(QString, configured);
    fx_.cfg().UI.Language = configured.toStdString();
    startApp();
    QTEST(find<QComboBox>(fx_.app(), "languageSelect")->currentText(), "shown");
    // Showing the configured language neither switches nor saves.
    QVERIFY(test::openDialogs(fx_.app()).empty());
    QVERIFY(!std::filesystem::exists(platform::toPath(configFile())));
    // Holds in the Chinese row too: init() set English, and filling the select with 中文 must not
    // act like a user's choice of it.
    QCOMPARE(i18n::T("success.saved"), std::string("Configuration saved!"));
}

void ConfigPanelTest::languageSwitchSpeaksTheNewLanguage() {
    startApp();
    const SettingsPage s = settingsPage(fx_.app());
    const QString chinese = QStringLiteral("中文");

    QVERIFY(test::chooseOption(s.language, chinese));
    QMessageBox* dialog = test::waitForDialog(fx_.app());
    QVERIFY(dialog != nullptr);
    // T() is asked after the switch, so this would also hold if both texts were still English. The
    // two checks after it rule that out.
    QCOMPARE(dialog->text().toStdString(), i18n::T("success.saved"));
    QVERIFY(dialog->text() != QStringLiteral("Configuration saved!"));
    QVERIFY(dialog->windowTitle() != QStringLiteral("Success"));
    QCOMPARE(fx_.cfg().GetLanguage(), std::string("zh_CN"));
    closeDialogs(fx_.app());

    // The same choice again switches, writes and confirms again.
    std::filesystem::remove(platform::toPath(configFile()));
    QVERIFY(test::chooseOption(s.language, chinese));
    QVERIFY(test::waitForDialog(fx_.app()) != nullptr);
    // The file was removed just before the second choice, so its presence shows that choosing the
    // current language again writes it.
    QVERIFY(std::filesystem::exists(platform::toPath(configFile())));
    closeDialogs(fx_.app());

    // Labels keep the language they were built in; saving still works and
    // confirms in the new language.
    QCOMPARE(s.save->text(), QStringLiteral("Save Settings"));
    s.apiKey->setText(QStringLiteral("sk"));
    s.modelEntry->setText(QStringLiteral("gpt"));
    QTest::mouseClick(s.save, Qt::LeftButton);
    dialog = test::waitForDialog(fx_.app());
    QVERIFY(dialog != nullptr);
    QCOMPARE(dialog->text().toStdString(), i18n::T("success.saved"));
    QCOMPARE(fx_.cfg().GetCurrentProvider(), std::string("openai"));
}

// A failed write used to be confirmed with "Configuration saved!".
void ConfigPanelTest::failedSaveIsReportedAndTheChangeKept() {
    startApp();
    blockTheFile();
    const SettingsPage s = settingsPage(fx_.app());
    QVERIFY(test::chooseOption(s.provider, QStringLiteral("ZhiPu")));
    s.apiKey->setText(QStringLiteral("sk-zhipu"));
    QTest::mouseClick(s.save, Qt::LeftButton);

    QMessageBox* dialog = test::waitForDialog(fx_.app());
    QVERIFY(dialog != nullptr);
    QCOMPARE(test::openDialogs(fx_.app()).size(), std::size_t{1});
    QCOMPARE(dialog->icon(), QMessageBox::Critical);
    QVERIFY2(dialog->text().startsWith(QStringLiteral("Could not save the settings: ")),
             qPrintable(dialog->text()));
    QVERIFY2(dialog->text().contains(QStringLiteral("config.json")), qPrintable(dialog->text()));
    // The settings are in use all the same, for this run.
    QCOMPARE(fx_.cfg().GetCurrentProvider(), std::string("bigmodel"));
    QCOMPARE(fx_.cfg().GetProviderConfig("bigmodel")->APIKey, std::string("sk-zhipu"));
}

void ConfigPanelTest::failedLanguageSaveIsReportedInTheNewLanguage() {
    startApp();
    blockTheFile();
    // The expected prefix is Chinese: the language changes before the failure is reported, and it
    // stays changed although the save failed, as the last check shows.
    QVERIFY(test::chooseOption(settingsPage(fx_.app()).language, QStringLiteral("中文")));
    QMessageBox* dialog = test::waitForDialog(fx_.app());
    QVERIFY(dialog != nullptr);
    QCOMPARE(dialog->icon(), QMessageBox::Critical);
    QVERIFY2(dialog->text().startsWith(QStringLiteral("无法保存设置: ")),
             qPrintable(dialog->text()));
    QCOMPARE(fx_.cfg().GetLanguage(), std::string("zh_CN"));
}

// Loopback goes without a question; another computer over plain http asks
// once per address, and "No" saves nothing.
void ConfigPanelTest::plainHttpToAnotherComputerIsConfirmedOnce() {
    startApp();
    const SettingsPage s = settingsPage(fx_.app());
    s.apiKey->setText(QStringLiteral("sk-lan"));
    s.modelEntry->setText(QStringLiteral("gpt"));
    // Each save sets only the base; key and model stay as typed above, so the required fields are
    // filled and the address alone decides what happens.
    const auto save = [&s](const QString& base) {
        s.apiBase->setText(base);
        QTest::mouseClick(s.save, Qt::LeftButton);
    };
    // Gives the dialog only if it is the question about plain http. A confirmation or an error
    // gives null, so the QVERIFY after the call fails before a button is pressed that such a
    // dialog may not have.
    const auto question = [this] {
        QMessageBox* dialog = test::waitForDialog(fx_.app());
        return dialog != nullptr && dialog->objectName() == QStringLiteral("plainHttpDialog")
                   ? dialog
                   : nullptr;
    };

    save(QStringLiteral("http://127.0.0.1:9/v1"));
    QMessageBox* dialog = test::waitForDialog(fx_.app());
    QVERIFY(dialog != nullptr);
    QCOMPARE(dialog->text(), QStringLiteral("Configuration saved!"));
    closeDialogs(fx_.app());
    // Removed so that the missing file further down proves that "No" wrote nothing.
    std::filesystem::remove(platform::toPath(configFile()));

    // The host begins with the digits of the loopback address but is an ordinary name, so a test
    // of the leading characters would take it for this computer and skip the question.
    const QString lan = QStringLiteral("http://127.0.0.1.nip.example/v1");
    save(lan);
    dialog = question();
    QVERIFY(dialog != nullptr);
    QVERIFY2(dialog->text().contains(lan), qPrintable(dialog->text()));
    dialog->button(QMessageBox::No)->click();
    QTRY_VERIFY(test::openDialogs(fx_.app()).empty());
    QVERIFY(!std::filesystem::exists(platform::toPath(configFile())));

    save(lan);  // asked again: "No" is not remembered
    dialog = question();
    QVERIFY(dialog != nullptr);
    dialog->button(QMessageBox::Yes)->click();
    dialog = test::waitForDialog(fx_.app());
    QVERIFY(dialog != nullptr);
    QCOMPARE(dialog->text(), QStringLiteral("Configuration saved!"));
    QCOMPARE(fx_.cfg().GetProviderConfig("openai")->APIBase, lan.toStdString());
    closeDialogs(fx_.app());

    save(lan);  // the answer is remembered for that address
    dialog = test::waitForDialog(fx_.app());
    QVERIFY(dialog != nullptr);
    QCOMPARE(dialog->text(), QStringLiteral("Configuration saved!"));
}

// What the finder found, as Settings shows it; a Python picked from the
// list becomes the Settings choice and the Pythons are sought again.
void ConfigPanelTest::pythonSectionShowsWhatWasFound() {
    // The Pythons are handed in after the window is open and before Settings is shown, so
    // startApp(), which does both at once, is not used.
    QVERIFY(fx_.open());
    const auto found = [](const char* path, check::PythonOrigin origin, const std::string& answer) {
        // The probe starts out as the error of an interpreter that failed and is replaced when
        // there is an answer to parse. Thus an empty answer makes a Python that did not answer,
        // with "exit status 3" as the reason shown.
        check::FoundPython python{{path, origin}, std::unexpected(Error("exit status 3"))};
        if (!answer.empty()) {
            python.probe = check::readPythonProbe(answer);
        }
        return python;
    };
    // One complete Python, one with a single module, one that did not answer. The first is the one
    // in use, although the third is marked as chosen: a Python that gave no answer is passed over.
    fx_.app().pythons.setFound({
        found("/opt/a/python3", check::PythonOrigin::Registry,
              R"({"version": "3.12.10", "executable": "", "modules": )"
              R"({"notebook": true, "nbclient": true, "ipykernel": true}})"),
        found("/opt/b/python3", check::PythonOrigin::SearchPath,
              R"({"version": "3.11.2", "executable": "", "modules": {"notebook": true}})"),
        found("/opt/c/python3", check::PythonOrigin::Chosen, ""),
    });
    openSettings(fx_.app());
    auto* inUse = find<QLabel>(fx_.app(), "pythonInUseLabel");
    auto* modules = find<QLabel>(fx_.app(), "pythonModulesLabel");
    auto* select = find<QComboBox>(fx_.app(), "foundPythonSelect");
    QCOMPARE(inUse->text(),
             QStringLiteral("/opt/a/python3 (Python 3.12.10, registered with Windows)"));
    QCOMPARE(inUse->accessibleName(), QStringLiteral("Python in use"));
    QCOMPARE(modules->text(),
             QStringLiteral("notebook: present, nbclient: present, ipykernel: present"));
    // A module the answer does not name counts as missing: the second answer has only notebook, so
    // its option lacks nbclient and ipykernel. Versions must be compared number by number: 3.12.10
    // meets the required 3.8 since 12 is above 8, though it sorts lower as text.
    QCOMPARE(options(select), (QStringList{"/opt/a/python3 — Python 3.12.10",
                                           "/opt/b/python3 — lacks nbclient ipykernel",
                                           "/opt/c/python3 — did not answer (exit status 3)"}));
    QCOMPARE(select->currentText(), QStringLiteral("/opt/a/python3 — Python 3.12.10"));
    QCOMPARE(select->accessibleName(), QStringLiteral("Pythons found"));
    for (const char* name : {"browsePythonButton", "setUpPythonJupyterButton"}) {
        QVERIFY2(find<QPushButton>(fx_.app(), name) != nullptr, name);
    }
    QVERIFY(fx_.cfg().GetPythonPath().empty());

    QVERIFY(chooseOption(select, QStringLiteral("/opt/b/python3 — lacks nbclient ipykernel")));
    QCOMPARE(fx_.cfg().GetPythonPath(), std::string("/opt/b/python3"));
    // The choice starts a new search at once, and the label says so in place of the old result
    // until setFound() brings the next one.
    QVERIFY(fx_.app().pythons.isSearching());
    QCOMPARE(inUse->text(), QStringLiteral("Looking for Pythons…"));
    // Version 3.7.1 is below 3.8 and the empty module list means that all three are missing, but
    // the option names only the age. The modules of this sole Python are still listed, while the
    // label for the one in use says that none was found.
    fx_.app().pythons.setFound({found("/opt/b/python3", check::PythonOrigin::Chosen,
                                      R"({"version": "3.7.1", "executable": "", "modules": {}})")});
    QCOMPARE(inUse->text(),
             QStringLiteral("No Python with Jupyter was found. Choose one, or set one up."));
    QCOMPARE(modules->text(),
             QStringLiteral("notebook: missing, nbclient: missing, ipykernel: missing"));
    QCOMPARE(options(select),
             QStringList{"/opt/b/python3 — is Python 3.7.1, too old (3.8 or newer is needed)"});
}

// QTEST_MAIN creates the application object and runs the slots. The .moc file must be included
// below because the Q_OBJECT class is declared in a .cpp file; without it the meta-object code
// would be missing when linking.
QTEST_MAIN(ConfigPanelTest)
#include "config_panel_test.moc"
