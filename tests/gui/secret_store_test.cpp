// The API keys in the system's secret store, through the real window and the
// real store: gnome-keyring's Secret Service in a private D-Bus session on
// Linux (tests/support/with_secret_service.sh), Credential Manager under wine.
// VELNAROD_SECRET_STORE_TEST says which case the run is for: "reachable", or
// "unreachable" (ctest runs it without a session bus).

#include "app.h"
#include "config_file.h"
#include "gui_test_support.h"
#include "i18n/i18n.h"
#include "json_writer.h"
#include "secret_store_job.h"
#include "support/temp_dir.h"

#include <memory>
#include <optional>
#include <string>

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace velnarod;
using namespace velnarod::test;

namespace {

const std::string kKey = "sk-kept-in-the-store-7f3a";

// A service of the test's own, so that no key of the user's is touched.
QString testService() {
    return QStringLiteral("Velnarod test %1").arg(QCoreApplication::applicationPid());
}

bool expects(const char* reach) {
    return qEnvironmentVariable("VELNAROD_SECRET_STORE_TEST") == QLatin1String(reach);
}

// What the store holds for `account`, asked anew.
std::optional<std::string> storedKey(const std::string& account) {
    services::SecretStoreJob read(services::SecretStoreJob::Action::Read, {{account, {}}},
                                  testService());
    read.start();
    if (!QTest::qWaitFor([&] { return read.isDone(); }, 20000) || read.failure()) {
        return "(the store did not answer)";
    }
    return read.value().at(account);
}

json::Value fileJson(config::Config& cfg) {
    return json::Value::parse(readWholeFile(cfg.GetConfigFile()));
}

struct Window {
    std::unique_ptr<config::Config> cfg;
    std::unique_ptr<gui::App> app;
};

// The program as it starts: the configuration read from the folder, the window
// shown, the settings opened.
Window start(TempDir& dir) {
    Window w;
    w.cfg = services::makeConfig(dir.file("config"));
    (void)w.cfg->Load();
    w.cfg->UI.Language = "en_US";
    w.app = std::make_unique<gui::App>(*w.cfg, QString::fromStdString(dir.file("history")),
                                       testService());
    w.app->window->show();
    openSettings(*w.app);
    return w;
}

// Saves the settings as shown, with the option as `inStore`; the dialog's text.
QString save(gui::App& app, bool inStore) {
    find<QCheckBox>(app, "secretStoreCheckBox")->setChecked(inStore);
    QTest::mouseClick(find<QPushButton>(app, "saveButton"), Qt::LeftButton);
    QMessageBox* dialog = waitForDialog(app);
    const QString text = dialog != nullptr ? dialog->text() : QStringLiteral("(no dialog)");
    closeDialogs(app);
    return text;
}

void writeConfig(TempDir& dir, bool inStore) {
    auto cfg = services::makeConfig(dir.file("config"));
    (void)cfg->Load();
    cfg->UI.Language = "en_US";
    configureOpenAi(*cfg, "https://api.openai.com/v1", "gpt-test", inStore ? "" : kKey);
    cfg->API.KeyStore = inStore ? std::string(config::kSystemKeyStore) : std::string();
    QVERIFY(cfg->Save());
}

}  // namespace

class SecretStoreTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void keyRoundTripsThroughTheStore();
    void unreachableStoreLosesNoKey_data();
    void unreachableStoreLosesNoKey();
};

void SecretStoreTest::initTestCase() {
    QVERIFY(i18n::Init("en_US").has_value());
}

void SecretStoreTest::keyRoundTripsThroughTheStore() {
    if (!expects("reachable")) {
        QSKIP("for a run with a secret store");
    }
    TempDir dir;
    writeConfig(dir, false);
    {
        Window w = start(dir);
        auto* option = find<QCheckBox>(*w.app, "secretStoreCheckBox");
        QCOMPARE(option->accessibleName(),
                 QStringLiteral("Keep API keys in the system's secret store"));
        QVERIFY(!option->isChecked());
        QTRY_VERIFY(option->isEnabled());
        QCOMPARE(save(*w.app, true).toStdString(), i18n::T("success.saved"));
        const json::Value file = fileJson(*w.cfg);
        QCOMPARE(file["api"]["key_store"].get<std::string>(), std::string("system"));
        QCOMPARE(file["api"]["providers"]["openai"]["api_key"].get<std::string>(), std::string());
        QCOMPARE(storedKey("openai"), std::optional(kKey));
    }
    // Started again: the key comes from the store, and no request goes
    // without it.
    Window w = start(dir);
    QVERIFY(w.cfg->KeysInSystemStore());
    QTRY_VERIFY(w.app->keys.refusal("openai").isEmpty());
    QCOMPARE(w.cfg->GetProviderConfig("openai")->APIKey, kKey);
    QTRY_COMPARE(find<QLineEdit>(*w.app, "apiKeyEntry")->text().toStdString(), kKey);
    QVERIFY(find<QCheckBox>(*w.app, "secretStoreCheckBox")->isChecked());

    // Turned off: the key is in the file again, and gone from the store.
    QCOMPARE(save(*w.app, false).toStdString(), i18n::T("success.saved"));
    const json::Value file = fileJson(*w.cfg);
    QVERIFY(!file["api"].contains("key_store"));
    QCOMPARE(file["api"]["providers"]["openai"]["api_key"].get<std::string>(), kKey);
    QCOMPARE(storedKey("openai"), std::nullopt);
}

void SecretStoreTest::unreachableStoreLosesNoKey_data() {
    QTest::addColumn<bool>("inStore");
    QTest::newRow("key in the file") << false;
    QTest::newRow("key in the store") << true;
}

// Without a store the option cannot change and says why; the file keeps what
// it held, and a key kept in the store is never replaced by an empty one.
void SecretStoreTest::unreachableStoreLosesNoKey() {
    if (!expects("unreachable")) {
        QSKIP("for a run without a secret store");
    }
    QFETCH(bool, inStore);
    TempDir dir;
    writeConfig(dir, inStore);
    const std::string before = readWholeFile(dir.file("config/config.json"));
    Window w = start(dir);
    auto* option = find<QCheckBox>(*w.app, "secretStoreCheckBox");
    QTRY_VERIFY(!w.app->keys.unreachableReason().isEmpty());
    QVERIFY(!option->isEnabled());
    QCOMPARE(option->isChecked(), inStore);
    QCOMPARE(find<QLabel>(*w.app, "secretStoreNoteLabel")->text(), w.app->keys.unreachableReason());
    QCOMPARE(option->accessibleDescription(), w.app->keys.unreachableReason());

    if (!inStore) {
        QCOMPARE(save(*w.app, false).toStdString(), i18n::T("success.saved"));
        QCOMPARE(readWholeFile(dir.file("config/config.json")), before);
        return;
    }
    find<QLineEdit>(*w.app, "apiKeyEntry")->setText(QStringLiteral("sk-typed-anew"));
    const QString refusedSave = save(*w.app, true);
    QVERIFY2(refusedSave.contains(QStringLiteral("secret store")), qPrintable(refusedSave));
    QCOMPARE(readWholeFile(dir.file("config/config.json")), before);
    // A generation is refused with the reason instead of going without a key.
    Workbench bench = workbench(*w.app);
    bench.task->setPlainText(QStringLiteral("a task"));
    QTest::mouseClick(bench.generate, Qt::LeftButton);
    QMessageBox* refused = waitForDialog(*w.app);
    QVERIFY(refused != nullptr);
    QCOMPARE(refused->text(), w.app->keys.refusal("openai"));
    QVERIFY(!w.app->isGenerating());
}

QTEST_MAIN(SecretStoreTest)
#include "secret_store_test.moc"
