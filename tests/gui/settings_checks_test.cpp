// What the settings tab asks the service before anything is saved, through
// the real window against the fake service: the model list beside the
// select, and the one-token connection test beside its button. Each runs in
// English and in Simplified Chinese, with the texts taken from the catalogue.

#include "app.h"
#include "gui_test_support.h"
#include "i18n/i18n.h"
#include "support/fake_openai_server.h"

#include <filesystem>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace velnarod;
using namespace velnarod::test;

namespace {

// A text of the catalogue in the current language.
QString t(const char* key) {
    return QString::fromStdString(i18n::T(key));
}

template <typename... Args>
QString tf(const char* key, const Args&... args) {
    return QString::fromStdString(i18n::Tf(key, args...));
}

// The number in a text ("... 123 ms", "... 123 毫秒"), or -1.
int numberIn(const QString& text) {
    const auto digit = [](QChar c) {
        return c >= QLatin1Char('0') && c <= QLatin1Char('9');
    };
    qsizetype at = 0;
    while (at < text.size() && !digit(text[at])) {
        ++at;
    }
    qsizetype end = at;
    while (end < text.size() && digit(text[end])) {
        ++end;
    }
    return end > at ? text.mid(at, end - at).toInt() : -1;
}

// Types a base URL and leaves the field, as a user does.
void typeBase(QLineEdit* field, const std::string& base) {
    field->selectAll();
    QTest::keyClicks(field, QString::fromStdString(base));
    QTest::keyClick(field, Qt::Key_Return);
}

constexpr const char* kUnauthorized = "{\"status\": 401, \"body\": \"{\\\"error\\\": "
                                      "{\\\"message\\\": \\\"Incorrect API key provided\\\"}}\"}";

constexpr const char* kNoBalance = "{\"status\": 429, \"body\": \"{\\\"error\\\": {\\\"code\\\": "
                                   "\\\"1113\\\", \\\"message\\\": \\\"余额不足\\\"}}\"}";

// BigModel's bare word that some parameter is wrong, for any temperature.
constexpr const char* kBareWrongParameter =
    R"({"content": "H", "refuse": ["temperature"], "refuse_by": "bigmodel_bare"})";

// The table of every test: the interface in each language.
void languages() {
    QTest::addColumn<QByteArray>("language");
    QTest::newRow("en_US") << QByteArray("en_US");
    QTest::newRow("zh_CN") << QByteArray("zh_CN");
}

}  // namespace

class SettingsChecksTest : public test::ServedWindowSuite {
    Q_OBJECT

private slots:
    void listedModelsFollowTheCatalogues_data() { languages(); }
    void listedModelsFollowTheCatalogues();
    void changingTheBaseListsItsModels_data() { languages(); }
    void changingTheBaseListsItsModels();
    void failedListIsAQuietNote_data() { languages(); }
    void failedListIsAQuietNote();
    void keyOverPlainHttpWaitsForTheSave_data() { languages(); }
    void keyOverPlainHttpWaitsForTheSave();
    void testConnectionReportsTheTime_data() { languages(); }
    void testConnectionReportsTheTime();
    void closingTheWindowEndsATestStillWaiting_data() { languages(); }
    void closingTheWindowEndsATestStillWaiting();
    void testConnectionAsksAsTheGenerationWould_data() { languages(); }
    void testConnectionAsksAsTheGenerationWould();
    void testConnectionReportsTheErrorAndItsAdvice_data();
    void testConnectionReportsTheErrorAndItsAdvice();

private:
    void setUpTest() override {
        QVERIFY(server_->requireNoKey(false).has_value());
        QVERIFY(server_->listModels({}).has_value());
        QFETCH(QByteArray, language);
        QVERIFY(i18n::SetLanguage(language.toStdString()).has_value());
        fx_.cfg().UI.Language = language.toStdString();
    }
    void tearDownTest() override { QVERIFY(i18n::SetLanguage("en_US").has_value()); }
    // The window over `provider` stored with the fake service's address.
    SettingsPage openOver(const std::string& provider, const std::string& model,
                          const std::string& key = "sk-stored") {
        fx_.cfg().SaveProviderConfig(provider, key, model, server_->apiBase());
        fx_.cfg().SetCurrentProvider(provider);
        [&] {
            QVERIFY(fx_.open());
        }();
        openSettings(fx_.app());
        return inLanguage(settingsPage(fx_.app()));
    }
    // The settings speak the language of the row, from its catalogue.
    static SettingsPage inLanguage(const SettingsPage& c) {
        [&] {
            QCOMPARE(c.test->text(), t("button.testConnection"));
            if (i18n::CurrentLanguage() == "zh_CN") {
                QVERIFY(c.test->text() != QStringLiteral("Test connection"));
            }
        }();
        return c;
    }
    // Clicks Test connection and waits for what it ends with.
    QString testConnection(const SettingsPage& c) {
        QTest::mouseClick(c.test, Qt::LeftButton);
        [&] {
            QCOMPARE(c.connectionNote->text(), t("connection.testing"));
            QVERIFY(!c.test->isEnabled());
            QTRY_VERIFY(c.test->isEnabled());
        }();
        return c.connectionNote->text();
    }

    NoInternet noInternet_;
};

void SettingsChecksTest::listedModelsFollowTheCatalogues() {
    QVERIFY(server_->listModels({"qwen-long", "qwen-max", "qwen-vl"}).has_value());
    const int before = server_->requestCount().value_or(-1);
    const SettingsPage c = openOver("dashscope", "qwen-plus");
    // Opening the settings asks nothing.
    QCOMPARE(server_->requestCount().value_or(-1), before);
    QCOMPARE(test::options(c.modelSelect), (QStringList{"qwen-max", "qwen-plus", "qwen-turbo"}));

    c.apiKey->setText(QStringLiteral("sk-typed"));
    QTest::mouseClick(c.refresh, Qt::LeftButton);
    QTRY_COMPARE(c.modelNote->text(), tf("models.listed", 3));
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
// its address is typed, and so does its connection test.
void SettingsChecksTest::changingTheBaseListsItsModels() {
    QVERIFY(server_->requireNoKey().has_value());
    QVERIFY(server_->listModels({"llama3:8b", "qwen2.5:7b"}).has_value());
    QVERIFY(server_->replyWithContent("H").has_value());
    QVERIFY(fx_.open());
    openSettings(fx_.app());
    const SettingsPage c = inLanguage(settingsPage(fx_.app()));
    QVERIFY(test::chooseOption(c.provider, t("provider.local")));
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
    QCOMPARE(c.modelNote->text(), tf("models.listed", 2));
    auto head = server_->lastHead();
    QVERIFY(head.has_value());
    QVERIFY2(head->find("Authorization") == std::string::npos, head->c_str());

    // The server turns away any key: the test's request carries none.
    QVERIFY(test::chooseOption(c.modelSelect, QStringLiteral("qwen2.5:7b")));
    const QString tested = testConnection(c);
    QCOMPARE(tested, tf("connection.ok", numberIn(tested)));
    head = server_->lastHead();
    QVERIFY(head.has_value());
    QVERIFY2(head->starts_with("POST /v1/chat/completions "), head->c_str());
    QVERIFY2(head->find("Authorization") == std::string::npos, head->c_str());

    // Saved without a key, it generates without one.
    QTest::mouseClick(find<QPushButton>(fx_.app(), "saveButton"), Qt::LeftButton);
    QMessageBox* dialog = test::waitForDialog(fx_.app());
    QVERIFY(dialog != nullptr);
    QCOMPARE(dialog->text(), t("success.saved"));
    const auto stored = fx_.cfg().GetProviderConfig("local");
    QVERIFY(stored.has_value());
    QCOMPARE(stored->APIKey, std::string());
    QCOMPARE(stored->Model, std::string("qwen2.5:7b"));
}

void SettingsChecksTest::failedListIsAQuietNote() {
    QVERIFY(server_->listModels({}, 500).has_value());
    const SettingsPage c = openOver("bigmodel", "glm-4");
    QTest::mouseClick(c.refresh, Qt::LeftButton);
    const QString failed = tf("models.listFailed", std::string());
    QTRY_VERIFY(c.modelNote->text().startsWith(failed));
    const QString note = c.modelNote->text();
    QVERIFY2(note.contains(QStringLiteral("status 500")), qPrintable(note));
    QVERIFY2(note.endsWith(QStringLiteral("\n") + t("advice.serverError")), qPrintable(note));
    QCOMPARE(test::options(c.modelSelect), (QStringList{"glm-4", "glm-4-flash", "glm-3-turbo"}));
    QVERIFY(test::openDialogs(fx_.app()).empty());
}

// Until the user agreed, a key goes to another computer over plain http
// neither for the list nor for the test.
void SettingsChecksTest::keyOverPlainHttpWaitsForTheSave() {
    const int before = server_->requestCount().value_or(-1);
    const SettingsPage c = openOver("openai", "gpt-test");
    c.apiBase->setText(QStringLiteral("http://127.0.0.1.nip.example/v1"));
    QTest::mouseClick(c.refresh, Qt::LeftButton);
    const QString wait = t("connection.confirmPlainHttp");
    QCOMPARE(c.modelNote->text(), wait);
    QTest::mouseClick(c.test, Qt::LeftButton);
    QCOMPARE(c.connectionNote->text(), wait);
    QCOMPARE(server_->requestCount().value_or(-1), before);
    QVERIFY(test::openDialogs(fx_.app()).empty());
}

void SettingsChecksTest::testConnectionReportsTheTime() {
    QVERIFY(server_->setReply("{\"content\": \"H\", \"delay\": 0.05}").has_value());
    const SettingsPage c = openOver("openai", "gpt-stored");
    c.apiKey->setText(QStringLiteral("sk-typed"));
    c.modelEntry->setText(QStringLiteral("gpt-typed"));
    const QString note = testConnection(c);
    const int ms = numberIn(note);
    QCOMPARE(note, tf("connection.ok", ms));
    QVERIFY2(ms >= 50, qPrintable(note));

    const auto body = server_->lastBody();
    QVERIFY(body.has_value());
    QVERIFY2(body->find("\"model\":\"gpt-typed\"") != std::string::npos, body->c_str());
    QVERIFY2(body->find("\"max_tokens\":1") != std::string::npos, body->c_str());
    QVERIFY(server_->lastHead()->find("Bearer sk-typed") != std::string::npos);
    // Nothing was saved.
    QCOMPARE(fx_.cfg().GetProviderConfig("openai")->Model, std::string("gpt-stored"));
    QVERIFY(test::openDialogs(fx_.app()).empty());
}

// The test's request goes with the window, like every job it started.
void SettingsChecksTest::closingTheWindowEndsATestStillWaiting() {
    QVERIFY(server_->setReply("{\"content\": \"H\", \"delay\": 30}").has_value());
    const SettingsPage c = openOver("openai", "gpt-stored");
    QTest::mouseClick(c.test, Qt::LeftButton);
    QTRY_COMPARE(server_->lastHead().value_or("").substr(0, 4), std::string("POST"));
    QVERIFY(fx_.app().jobs.size() > 0);

    fx_.app().window->close();
    QTRY_COMPARE(fx_.app().jobs.size(), std::size_t{0});
    QCOMPARE(c.connectionNote->text(), t("connection.testing"));  // nothing reported after
}

// BigModel says only that some parameter is wrong: the test asks once more,
// cautiously, as a generation would, and the model passes.
void SettingsChecksTest::testConnectionAsksAsTheGenerationWould() {
    QVERIFY(server_->setReply(kBareWrongParameter).has_value());
    const SettingsPage c = openOver("bigmodel", "glm-4");
    QFETCH(QByteArray, language);
    c.modelEntry->setText(QStringLiteral("glm-cautious-") + QString::fromLatin1(language));
    const int before = server_->requestCount().value_or(-1);
    const QString note = testConnection(c);
    QCOMPARE(note, tf("connection.ok", numberIn(note)));
    QCOMPARE(server_->requestCount().value_or(-1), before + 2);
    const auto body = server_->lastBody();
    QVERIFY(body.has_value());
    QVERIFY2(body->find("temperature") == std::string::npos, body->c_str());
    QVERIFY2(body->find("\"max_tokens\":1") != std::string::npos, body->c_str());

    // The shape is remembered: asked again, the model passes at once.
    (void)testConnection(c);
    QCOMPARE(server_->requestCount().value_or(-1), before + 3);
}

void SettingsChecksTest::testConnectionReportsTheErrorAndItsAdvice_data() {
    QTest::addColumn<QByteArray>("language");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QByteArray>("advice");
    QTest::addColumn<int>("requests");
    struct Row {
        const char* name;
        const char* reply;
        const char* error;
        const char* advice;
        int requests;
    };
    const Row rows[] = {
        {"401", kUnauthorized, "API call failed: status 401: Incorrect API key provided",
         "advice.checkApiKey", 1},
        // An empty account is said at once, never asked again.
        {"no balance", kNoBalance, "API call failed: status 429: 余额不足", "advice.noBalance", 1},
        // What the cautious request keeps, asking again cannot mend.
        {"wrong parameters", R"({"refuse": ["max_tokens"], "refuse_by": "bigmodel_bare"})",
         "API call failed: status 400: API 调用参数有误，请检查文档。", "advice.wrongParameters",
         2},
    };
    for (const char* language : {"en_US", "zh_CN"}) {
        for (const Row& r : rows) {
            QTest::addRow("%s %s", language, r.name)
                << QByteArray(language) << QByteArray(r.reply) << QString::fromUtf8(r.error)
                << QByteArray(r.advice) << r.requests;
        }
    }
}

void SettingsChecksTest::testConnectionReportsTheErrorAndItsAdvice() {
    QFETCH(QByteArray, reply);
    QFETCH(QString, error);
    QFETCH(QByteArray, advice);
    QFETCH(int, requests);
    QVERIFY(server_->setReply(reply.toStdString()).has_value());
    const SettingsPage c = openOver("bigmodel", "glm-4");
    c.modelEntry->setText(QStringLiteral("glm-") + QString::fromLatin1(QTest::currentDataTag()));
    const int before = server_->requestCount().value_or(-1);
    QCOMPARE(testConnection(c),
             tf("connection.failed",
                (error + QStringLiteral("\n") + t(advice.constData())).toStdString()));
    QCOMPARE(server_->requestCount().value_or(-1), before + requests);
    QVERIFY(test::openDialogs(fx_.app()).empty());
}

QTEST_MAIN(SettingsChecksTest)
#include "settings_checks_test.moc"
