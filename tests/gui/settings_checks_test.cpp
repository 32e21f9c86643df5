// What the settings tab asks the service before anything is saved, through
// the real window against the fake service: the model list beside the
// select, and the one-token connection test beside its button.

#include "app.h"
#include "gui_test_support.h"
#include "support/fake_openai_server.h"

#include <filesystem>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace velnarod;
using namespace velnarod::test;

namespace {

constexpr const char* kLocal = "Local (OpenAI-compatible server)";

struct Checks {
    QComboBox* provider;
    QLineEdit* apiKey;
    QLineEdit* apiBase;
    QComboBox* modelSelect;
    QLineEdit* modelEntry;
    QPushButton* refresh;
    QLabel* modelNote;
    QPushButton* test;
    QLabel* connectionNote;
};

Checks checks(const gui::App& app) {
    return {find<QComboBox>(app, "providerSelect"),  find<QLineEdit>(app, "apiKeyEntry"),
            find<QLineEdit>(app, "apiBaseEntry"),    find<QComboBox>(app, "modelSelect"),
            find<QLineEdit>(app, "modelEntry"),      find<QPushButton>(app, "refreshModelsButton"),
            find<QLabel>(app, "modelListNoteLabel"), find<QPushButton>(app, "testConnectionButton"),
            find<QLabel>(app, "connectionNoteLabel")};
}

// Types a base URL and leaves the field, as a user does.
void typeBase(QLineEdit* field, const std::string& base) {
    field->selectAll();
    QTest::keyClicks(field, QString::fromStdString(base));
    QTest::keyClick(field, Qt::Key_Return);
}

constexpr const char* kUnauthorized = "{\"status\": 401, \"body\": \"{\\\"error\\\": "
                                      "{\\\"message\\\": \\\"Incorrect API key provided\\\"}}\"}";

}  // namespace

class SettingsChecksTest : public test::ServedWindowSuite {
    Q_OBJECT

private slots:
    void listedModelsFollowTheCatalogues();
    void changingTheBaseListsItsModels();
    void failedListIsAQuietNote();
    void keyOverPlainHttpWaitsForTheSave();
    void testConnectionReportsTheTime();
    void testConnectionReportsTheErrorAndItsAdvice();

private:
    void setUpTest() override {
        QVERIFY(server_->requireNoKey(false).has_value());
        QVERIFY(server_->listModels({}).has_value());
    }
    // The window over `provider` stored with the fake service's address.
    Checks openOver(const std::string& provider, const std::string& model,
                    const std::string& key = "sk-stored") {
        fx_.cfg().SaveProviderConfig(provider, key, model, server_->apiBase());
        fx_.cfg().SetCurrentProvider(provider);
        [&] {
            QVERIFY(fx_.open());
        }();
        openSettings(fx_.app());
        return checks(fx_.app());
    }

    NoInternet noInternet_;
};

void SettingsChecksTest::listedModelsFollowTheCatalogues() {
    QVERIFY(server_->listModels({"qwen-long", "qwen-max", "qwen-vl"}).has_value());
    const int before = server_->requestCount().value_or(-1);
    const Checks c = openOver("dashscope", "qwen-plus");
    // Opening the settings asks nothing.
    QCOMPARE(server_->requestCount().value_or(-1), before);
    QCOMPARE(test::options(c.modelSelect), (QStringList{"qwen-max", "qwen-plus", "qwen-turbo"}));

    c.apiKey->setText(QStringLiteral("sk-typed"));
    QTest::mouseClick(c.refresh, Qt::LeftButton);
    QTRY_COMPARE(c.modelNote->text(), QStringLiteral("3 models from the service"));
    QCOMPARE(test::options(c.modelSelect),
             (QStringList{"qwen-max", "qwen-plus", "qwen-turbo", "qwen-long", "qwen-vl"}));
    QCOMPARE(c.modelSelect->currentText(), QStringLiteral("qwen-plus"));  // the choice stays
    const auto head = server_->lastHead();
    QVERIFY(head.has_value());
    QVERIFY2(head->starts_with("GET /v1/models "), head->c_str());
    // The key as typed, not yet saved.
    QVERIFY2(head->find("\r\nAuthorization: Bearer sk-typed\r\n") != std::string::npos,
             head->c_str());
    QVERIFY(test::openDialogs(fx_.app()).empty());

    // A typed id that the service lists becomes the choice.
    c.modelEntry->setText(QStringLiteral("qwen-vl"));
    QTest::mouseClick(c.refresh, Qt::LeftButton);
    QTRY_COMPARE(c.modelSelect->currentText(), QStringLiteral("qwen-vl"));
    QVERIFY(c.modelEntry->text().isEmpty());
}

// The local provider takes no key: its list comes without one, as soon as
// its address is typed.
void SettingsChecksTest::changingTheBaseListsItsModels() {
    QVERIFY(server_->requireNoKey().has_value());
    QVERIFY(server_->listModels({"llama3:8b", "qwen2.5:7b"}).has_value());
    QVERIFY(fx_.open());
    openSettings(fx_.app());
    const Checks c = checks(fx_.app());
    QVERIFY(test::chooseOption(c.provider, QString::fromLatin1(kLocal)));
    auto* suggestions = find<QComboBox>(fx_.app(), "apiBaseSuggestionSelect");
    QVERIFY(!suggestions->isHidden());
    QCOMPARE(test::options(suggestions),
             (QStringList{"Ollama \u2014 http://127.0.0.1:11434/v1",
                          "LM Studio \u2014 http://127.0.0.1:1234/v1",
                          "llama.cpp server \u2014 http://127.0.0.1:8080/v1"}));
    QVERIFY(test::chooseOption(suggestions,
                               QStringLiteral("LM Studio \u2014 http://127.0.0.1:1234/v1")));
    QCOMPARE(c.apiBase->text(), QStringLiteral("http://127.0.0.1:1234/v1"));

    typeBase(c.apiBase, server_->apiBase());
    QTRY_COMPARE(test::options(c.modelSelect), (QStringList{"llama3:8b", "qwen2.5:7b"}));
    const auto head = server_->lastHead();
    QVERIFY(head.has_value());
    QVERIFY2(head->find("Authorization") == std::string::npos, head->c_str());

    // Saved without a key, it generates without one.
    QVERIFY(test::chooseOption(c.modelSelect, QStringLiteral("qwen2.5:7b")));
    QTest::mouseClick(find<QPushButton>(fx_.app(), "saveButton"), Qt::LeftButton);
    QMessageBox* dialog = test::waitForDialog(fx_.app());
    QVERIFY(dialog != nullptr);
    QCOMPARE(dialog->text(), QStringLiteral("Configuration saved!"));
    const auto stored = fx_.cfg().GetProviderConfig("local");
    QVERIFY(stored.has_value());
    QCOMPARE(stored->APIKey, std::string());
    QCOMPARE(stored->Model, std::string("qwen2.5:7b"));
}

void SettingsChecksTest::failedListIsAQuietNote() {
    QVERIFY(server_->listModels({}, 500).has_value());
    const Checks c = openOver("bigmodel", "glm-4");
    QTest::mouseClick(c.refresh, Qt::LeftButton);
    QTRY_VERIFY(c.modelNote->text().startsWith(QStringLiteral("No model list: ")));
    QVERIFY2(c.modelNote->text().contains(QStringLiteral("status 500")),
             qPrintable(c.modelNote->text()));
    QVERIFY2(c.modelNote->text().endsWith(
                 QStringLiteral("\nThe service had a problem: try again later.")),
             qPrintable(c.modelNote->text()));
    QCOMPARE(test::options(c.modelSelect), (QStringList{"glm-4", "glm-4-flash", "glm-3-turbo"}));
    QVERIFY(test::openDialogs(fx_.app()).empty());
}

// Until the user agreed, a key goes to another computer over plain http
// neither for the list nor for the test.
void SettingsChecksTest::keyOverPlainHttpWaitsForTheSave() {
    const int before = server_->requestCount().value_or(-1);
    const Checks c = openOver("openai", "gpt-test");
    c.apiBase->setText(QStringLiteral("http://127.0.0.1.nip.example/v1"));
    QTest::mouseClick(c.refresh, Qt::LeftButton);
    const QString wait = QStringLiteral(
        "Save the settings first: the key would travel unencrypted to this address.");
    QCOMPARE(c.modelNote->text(), wait);
    QTest::mouseClick(c.test, Qt::LeftButton);
    QCOMPARE(c.connectionNote->text(), wait);
    QCOMPARE(server_->requestCount().value_or(-1), before);
    QVERIFY(test::openDialogs(fx_.app()).empty());
}

void SettingsChecksTest::testConnectionReportsTheTime() {
    QVERIFY(server_->setReply("{\"content\": \"H\", \"delay\": 0.05}").has_value());
    const Checks c = openOver("openai", "gpt-stored");
    c.apiKey->setText(QStringLiteral("sk-typed"));
    c.modelEntry->setText(QStringLiteral("gpt-typed"));
    QTest::mouseClick(c.test, Qt::LeftButton);
    QCOMPARE(c.connectionNote->text(), QStringLiteral("Testing..."));
    QVERIFY(!c.test->isEnabled());
    QTRY_VERIFY2(c.connectionNote->text().startsWith(QStringLiteral("OK: the model answered in ")),
                 qPrintable(c.connectionNote->text()));
    QVERIFY(c.connectionNote->text().endsWith(QStringLiteral(" ms")));
    const int ms = c.connectionNote->text().section(QLatin1Char(' '), -2, -2).toInt();
    QVERIFY2(ms >= 50, qPrintable(c.connectionNote->text()));
    QVERIFY(c.test->isEnabled());

    const auto body = server_->lastBody();
    QVERIFY(body.has_value());
    QVERIFY2(body->find("\"model\":\"gpt-typed\"") != std::string::npos, body->c_str());
    QVERIFY2(body->find("\"max_tokens\":1") != std::string::npos, body->c_str());
    QVERIFY(server_->lastHead()->find("Bearer sk-typed") != std::string::npos);
    // Nothing was saved.
    QCOMPARE(fx_.cfg().GetProviderConfig("openai")->Model, std::string("gpt-stored"));
    QVERIFY(test::openDialogs(fx_.app()).empty());
}

void SettingsChecksTest::testConnectionReportsTheErrorAndItsAdvice() {
    QVERIFY(server_->setReply(kUnauthorized).has_value());
    const Checks c = openOver("openai", "gpt-test");
    QTest::mouseClick(c.test, Qt::LeftButton);
    QTRY_COMPARE(c.connectionNote->text(),
                 QStringLiteral("Failed: API call failed: status 401: Incorrect API key provided\n"
                                "Check the API key in Settings."));
    QVERIFY(c.test->isEnabled());
    QVERIFY(test::openDialogs(fx_.app()).empty());
}

QTEST_MAIN(SettingsChecksTest)
#include "settings_checks_test.moc"
