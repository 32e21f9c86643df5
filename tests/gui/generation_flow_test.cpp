// The workbench and its generation flow, driven through the real window
// against a scripted chat-completion server on 127.0.0.1.

#include "app.h"
#include "button_states.h"
#include "gui_test_support.h"
#include "i18n/i18n.h"
#include "support/fake_openai_server.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

#include <memory>

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <nlohmann/json.hpp>

using namespace velnarod;
using namespace velnarod::test;

namespace {

// A reply with one Markdown and one code block around some chatter.
constexpr const char* kReply = "Here is your notebook.\n\n"
                               "```markdown\n# Intro\nSome text\n```\n\n"
                               "```python\nprint('hi')\n```\n";

// The body is itself a string of JSON, so its quotes are escaped twice: \\\" here becomes \" in
// the script, and a plain quote once the server has unpacked it. The whole object goes to
// setReply(), while replyWithContent() takes the bare text.
constexpr const char* kUnauthorized =
    "{\"status\": 401, \"body\": "
    "\"{\\\"error\\\": {\\\"message\\\": \\\"Incorrect API key provided\\\"}}\"}";

constexpr const char* kSlowReply = "{\"delay\": 60, \"content\": \"late\"}";

// Types the task and clicks "Generate Notebook".
void generateWith(const Workbench& w, const QString& task) {
    // Sets the whole text in one go, then sends a real click, which a disabled button would
    // ignore. The click is delivered synchronously, so the handler has already run when this
    // returns and callers can check the running state at once.
    w.task->setPlainText(task);
    QTest::mouseClick(w.generate, Qt::LeftButton);
}

// The time in the title cell changes from run to run.
QString withoutTime(QString summary) {
    // Swaps exactly 19 characters after the marker for a fixed word; a stamp of another length
    // would make the comparison in successfulGeneration() fail. Without the marker the text comes
    // back unchanged, so a mismatch shows it in full.
    const QString marker = QStringLiteral("**Generated at**: ");
    const auto at = summary.indexOf(marker);
    if (at >= 0) {
        summary.replace(at + marker.size(), 19, QStringLiteral("<time>"));
    }
    return summary;
}

}  // namespace

// Each case gets a new folder and configuration from init(), but the server lives as long as the
// suite and keeps its last script. So a case sets the reply it depends on, writes its provider
// settings before the window opens, and counts requests from a number read beforehand.
class GenerationFlowTest : public test::ServedWindowSuite {
    Q_OBJECT

private slots:
    void freshPanelIsReady();
    void successfulGeneration();
    void failureAfterSuccessKeepsResultsDisabled();
    void handlerChecks_data();
    void handlerChecks();
    void driverRefusalRebuildsContent();
    void closingDuringGenerationCancelsIt();
    void buttonsFollowWhatRunsAndTheNotebook();
    void localServerGeneratesWithoutAKey();
    void limitedServiceIsWaitedOutWithACountdown();
    void emptyAccountIsNeverAskedAgain();

private:
    void startApp() { QVERIFY(fx_.open()); }
    // Opens the window with the fake service as the current provider.
    bool openOverService(Workbench& w);
};

// The provider is saved before the window is built. On failure w stays as the caller made it,
// which is why callers start from Workbench w{} and stop on false.
bool GenerationFlowTest::openOverService(Workbench& w) {
    configureOpenAi(fx_.cfg(), server_->apiBase());
    if (!fx_.open()) {
        return false;
    }
    w = workbench(fx_.app());
    return true;
}

void GenerationFlowTest::freshPanelIsReady() {
    startApp();
    const Workbench w = workbench(fx_.app());
    QCOMPARE(w.status->text(), QStringLiteral("> Ready"));
    QVERIFY(w.generate->isEnabled());
    // The App already holds an (empty) notebook; the buttons still wait for a generation.
    QVERIFY(fx_.app().generator != nullptr);
    QVERIFY(!w.exportButton->isEnabled());
    QVERIFY(!w.previewButton->isEnabled());
    QVERIFY(!w.preview->isEnabled());
    QVERIFY(w.preview->toPlainText().isEmpty());
    // isHidden() asks for the bar's own flag; isVisible() would also be false whenever a parent is
    // not showing.
    QVERIFY(w.progress->isHidden());
    QCOMPARE(w.task->lineWrapMode(), QPlainTextEdit::NoWrap);
    QCOMPARE(w.preview->lineWrapMode(), QPlainTextEdit::NoWrap);
    // Ten rows of the summary are always visible.
    QVERIFY(w.preview->height() >= 10 * w.preview->fontMetrics().lineSpacing());
    // The summary card sits at the bottom edge, the free height above it.
    const auto bottom = [](const QWidget* widget) {
        // Maps the lower edge into window coordinates, because the two cards have their own
        // origins. y grows downwards, so the larger value is the lower card.
        return widget->mapTo(widget->window(), QPoint(0, widget->height())).y();
    };
    QVERIFY(bottom(w.preview->parentWidget()) > bottom(w.generate->parentWidget()));

    // Natural keyboard order: name, task, generate.
    fx_.app().window->activateWindow();
    w.projectName->setFocus();
    // Activation by the window system is asynchronous, and a widget has focus only in the active
    // window, hence the retry before the first key.
    QTRY_VERIFY(w.projectName->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QVERIFY(w.task->hasFocus());
    // A QPlainTextEdit takes Tab as text unless tabChangesFocus is set, so this step also proves
    // that the keyboard can leave the task box.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QVERIFY(w.generate->hasFocus());
}

void GenerationFlowTest::successfulGeneration() {
    QVERIFY(server_->replyWithContent(kReply).has_value());
    Workbench w{};
    QVERIFY(openOverService(w));
    const auto* oldGenerator = fx_.app().generator.get();

    w.projectName->setText(QStringLiteral("Iris"));
    w.task->setPlainText(QStringLiteral("Plot the iris data"));
    // The worker reads the language from the configuration, not the catalogue.
    fx_.cfg().SetLanguage("zh_CN");
    QTest::mouseClick(w.generate, Qt::LeftButton);

    // The worker's results are queued, so this is the running state.
    QVERIFY(!w.generate->isEnabled());
    QVERIFY(!w.exportButton->isEnabled());
    QVERIFY(!w.previewButton->isEnabled());
    QCOMPARE(w.status->text(), QStringLiteral("> Connecting to AI service..."));
    QVERIFY(!w.progress->isHidden());

    // The wait spins the event loop, which lets the worker's queued results reach the window. The
    // checks above had to come before it.
    QMessageBox* dialog = test::waitForDialog(fx_.app());
    QVERIFY(dialog != nullptr);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Success"));
    QCOMPARE(dialog->text(), QStringLiteral("Notebook generated successfully!"));
    QVERIFY(w.generate->isEnabled());
    QVERIFY(w.exportButton->isEnabled());
    QVERIFY(w.previewButton->isEnabled());
    QVERIFY(w.progress->isHidden());
    QCOMPARE(w.status->text(), QStringLiteral("> Generation complete!"));
    // A success replaces the generator; compare failureAfterSuccessKeepsResultsDisabled(), where
    // it stays the same object.
    QVERIFY(fx_.app().generator.get() != oldGenerator);
    // Three cells from a reply with two blocks: the first is the title cell made of the project
    // name and the task, then one for each fenced block. The chatter before the blocks, "Here is
    // your notebook.", must not appear.
    QCOMPARE(withoutTime(w.preview->toPlainText()),
             QStringLiteral("Notebook contains 3 cells:\n\n"
                            "1. [Markdown]\n# Iris\n\nPlot the iris data\n\n"
                            "**Generated at**: <time>\n\n"
                            // Reply blocks keep their closing line feed.
                            "2. [Markdown]\n# Intro\nSome text\n\n\n"
                            "3. [Code]\nprint('hi')\n\n\n"));
    // The language was changed to zh_CN only after the window had opened in English. The request
    // therefore asks for Chinese, while the dialog and status texts above are still English.
    const auto body = server_->lastBody();
    QVERIFY(body.has_value());
    QVERIFY(body->find("Chinese (Simplified)") != std::string::npos);
}

void GenerationFlowTest::failureAfterSuccessKeepsResultsDisabled() {
    QVERIFY(server_->replyWithContent(kReply).has_value());
    Workbench w{};
    QVERIFY(openOverService(w));
    generateWith(w, QStringLiteral("anything"));
    QVERIFY(test::waitForDialog(fx_.app()) != nullptr);
    // waitForDialog() returns a box that is already open, so the success box has to go before the
    // second run, or it would be taken for the error.
    closeDialogs(fx_.app());
    const auto* kept = fx_.app().generator.get();

    QVERIFY(server_->setReply(kUnauthorized).has_value());
    // Clicks without typing again: the task text "anything" is still there from the first run.
    QTest::mouseClick(w.generate, Qt::LeftButton);
    QVERIFY(w.preview->toPlainText().isEmpty());  // the earlier summary is gone at once
    QMessageBox* dialog = test::waitForDialog(fx_.app());
    QVERIFY(dialog != nullptr);
    // The message has three parts, checked one by one: a fixed prefix, the text taken out of the
    // server's JSON body, and the advice for this cause.
    QVERIFY2(dialog->text().startsWith(QStringLiteral("Generation failed: ")),
             qPrintable(dialog->text()));
    QVERIFY2(dialog->text().contains(QStringLiteral("Incorrect API key provided")),
             qPrintable(dialog->text()));
    // The cause's advice ends the message.
    QVERIFY2(dialog->text().endsWith(QStringLiteral("\n\nCheck the API key in Settings.")),
             qPrintable(dialog->text()));
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Error"));
    QCOMPARE(dialog->icon(), QMessageBox::Critical);
    QVERIFY(w.generate->isEnabled());
    QVERIFY(!w.exportButton->isEnabled());
    QVERIFY(!w.previewButton->isEnabled());
    QVERIFY(w.progress->isHidden());
    QCOMPARE(w.status->text(), QStringLiteral("> Generation failed"));
    QVERIFY(w.preview->toPlainText().isEmpty());
    // The first notebook is still held by the App although its summary is gone and both result
    // buttons are off. The buttons thus depend on the last run, not merely on a generator being
    // there.
    QCOMPARE(fx_.app().generator.get(), kept);
}

void GenerationFlowTest::handlerChecks_data() {
    // clang-format off
    QTest::addColumn<QString>("task");
    QTest::addColumn<QString>("provider");  // "" none, "openai" enabled, "disabled", "other"
    QTest::addColumn<QString>("error");     // "" when the worker starts

    // Each refused row breaks one condition only; here the provider is in order, so the message
    // can come only from the task.
    QTest::newRow("empty task") << "" << "openai" << "Please enter task description";
    QTest::newRow("no provider")
        << "task" << "" << "Please configure AI provider in Settings tab first";
    QTest::newRow("provider not enabled")
        << "task" << "disabled" << "Provider configuration not found";
    // Here openai is fully set up, but the current provider is dashscope, for which nothing was
    // saved. The message is the same as for a provider that is switched off.
    QTest::newRow("provider without settings")
        << "task" << "other" << "Provider configuration not found";
    // The task is tested for being empty without trimming, so three blanks start the worker.
    QTest::newRow("blanks are a task") << "   " << "openai" << "";
    // clang-format on
}

void GenerationFlowTest::handlerChecks() {
    QFETCH(QString, task);
    QFETCH(QString, provider);
    QFETCH(QString, error);
    QVERIFY(server_->replyWithContent(kReply).has_value());
    if (provider == "openai") {
        configureOpenAi(fx_.cfg(), server_->apiBase());
    } else if (provider == "disabled") {
        // Written straight into the map because configureOpenAi() offers no way to switch the
        // entry off. Key, address and model are all filled in, so the leading false is the only
        // reason for a refusal.
        fx_.cfg().API.Providers["openai"] = {false, "sk", server_->apiBase(), "gpt"};
        fx_.cfg().SetCurrentProvider("openai");
    } else if (provider == "other") {
        configureOpenAi(fx_.cfg(), server_->apiBase());
        fx_.cfg().SetCurrentProvider("dashscope");
    }
    startApp();
    const Workbench w = workbench(fx_.app());
    generateWith(w, task);

    // An empty error column marks the row in which the worker starts, so it has to wait for a
    // result.
    if (error.isEmpty()) {
        QVERIFY(!w.generate->isEnabled());
        QMessageBox* dialog = test::waitForDialog(fx_.app());
        QVERIFY(dialog != nullptr);
        QCOMPARE(dialog->text(), QStringLiteral("Notebook generated successfully!"));
        return;
    }
    // The handler refuses before any worker exists, so its dialog is open as soon as the click
    // returns and no wait is needed. Exactly one box may appear, and the status line must not have
    // moved.
    const auto dialogs = test::openDialogs(fx_.app());
    QCOMPARE(dialogs.size(), std::size_t{1});
    QCOMPARE(dialogs.front()->text(), error);
    QVERIFY(w.generate->isEnabled());
    QCOMPARE(w.status->text(), QStringLiteral("> Ready"));
    QVERIFY(!fx_.app().isGenerating());
}

void GenerationFlowTest::driverRefusalRebuildsContent() {
    // An empty model passes the handler; the driver refuses it.
    configureOpenAi(fx_.cfg(), server_->apiBase(), "");
    startApp();
    const auto* kept = fx_.app().generator.get();
    QWidget* oldContent = fx_.app().window->centralWidget();
    const Workbench w = workbench(fx_.app());
    // Typed text makes the rebuild visible: the empty fields further down can only belong to new
    // widgets.
    w.projectName->setText(QStringLiteral("typed"));
    w.task->setPlainText(QStringLiteral("a task"));
    QTest::mouseClick(w.generate, Qt::LeftButton);

    QMessageBox* dialog = test::waitForDialog(fx_.app());
    QVERIFY(dialog != nullptr);
    QCOMPARE(dialog->text(), QStringLiteral("Provider configuration not found"));
    // Only the address of the old content is compared. The pointers in w belong to that content,
    // so nothing may be read through them from here on.
    QVERIFY(fx_.app().window->centralWidget() != oldContent);
    // Looks the widgets up again by name in the new content.
    const Workbench fresh = workbench(fx_.app());
    QVERIFY(fresh.projectName->text().isEmpty());
    QVERIFY(fresh.task->toPlainText().isEmpty());
    QVERIFY(fresh.generate->isEnabled());
    QVERIFY(!fresh.exportButton->isEnabled());
    QCOMPARE(fresh.status->text(), QStringLiteral("> Ready"));
    QCOMPARE(fx_.app().generator.get(), kept);
}

void GenerationFlowTest::closingDuringGenerationCancelsIt() {
    // The server would take far longer than the test may wait.
    QVERIFY(server_->setReply(kSlowReply).has_value());
    Workbench w{};
    QVERIFY(openOverService(w));
    // The server may have served earlier cases (one serves a whole suite
    // under wine): this request is the next one.
    const int before = server_->requestCount().value_or(-1);
    QVERIFY(before >= 0);
    generateWith(w, QStringLiteral("slow"));
    // Waits until the request has reached the server, so that the close hits a reply in progress.
    // An unreadable count is 0 here, never above before, and simply leads to another try.
    QTRY_COMPARE(server_->requestCount().value_or(0) > before, true);
    QVERIFY(fx_.app().isGenerating());

    fx_.app().window->close();
    QTRY_VERIFY(!fx_.app().isGenerating());
    fx_.app().shutdown();
    // Whatever the worker reported on its way out is dropped.
    QCoreApplication::processEvents();
    QVERIFY(test::openDialogs(fx_.app()).empty());
    // The App still owns the closed window, so w can be read. The text is the one set at the
    // click: neither a success nor a failure was written over it.
    QCOMPARE(w.status->text(), QStringLiteral("> Connecting to AI service..."));
    // The server outlives this case, so the slow script is replaced before another case can run
    // into it.
    QVERIFY(server_->setReply("{}").has_value());
}

void GenerationFlowTest::buttonsFollowWhatRunsAndTheNotebook() {
    using gui::ButtonStates;
    using gui::WindowActivity;
    // Both members are filled by position, so the order in the two lists below must follow the
    // fields of the structs.
    struct Case {
        const char* name;
        // generating, checking, cancellingCheck, hasNotebook, hasParent
        WindowActivity activity;
        // generate, cancelGeneration, export, preview, check, cancelCheck, cellActions,
        // followUp, undo
        ButtonStates states;
    };
    // While anything runs, only its own cancel button is on, and a check that is already cancelled
    // turns that off too. A follow-up needs a notebook and undo also a parent: the generating row
    // has a parent, yet undo is off. Cell actions are on even in a fresh window.
    const Case cases[] = {
        {"fresh window",
         {false, false, false, false, false},
         {true, false, false, false, false, false, true, false, false}},
        {"a notebook",
         {false, false, false, true, false},
         {true, false, true, true, true, false, true, true, false}},
        {"a notebook made from another",
         {false, false, false, true, true},
         {true, false, true, true, true, false, true, true, true}},
        {"generating",
         {true, false, false, false, true},
         {false, true, false, false, false, false, false, false, false}},
        {"checking",
         {false, true, false, true, true},
         {false, false, false, false, false, true, false, false, false}},
        {"check cancelled",
         {false, true, true, true, false},
         {false, false, false, false, false, false, false, false, false}},
    };
    for (const Case& c : cases) {
        // The row's name is the failure message, since the loop runs all rows as one test.
        QVERIFY2(gui::buttonStates(c.activity) == c.states, c.name);
    }
}

// A server on this computer that takes no key: the request carries none,
// and the server (which refuses any Authorization header) answers.
void GenerationFlowTest::localServerGeneratesWithoutAKey() {
    QVERIFY(server_->replyWithContent(kReply).has_value());
    QVERIFY(server_->requireNoKey().has_value());
    // The arguments are name, key, model and address; the empty second one is the missing key.
    fx_.cfg().SaveProviderConfig("local", "", "llama3", server_->apiBase());
    fx_.cfg().SetCurrentProvider("local");
    QVERIFY(fx_.open());
    const Workbench w = workbench(fx_.app());
    generateWith(w, QStringLiteral("Plot the iris data"));
    QMessageBox* dialog = test::waitForDialog(fx_.app());
    // Switched back before the dialog is checked: a failing QVERIFY returns at once and would
    // leave the shared server refusing keys in later cases.
    QVERIFY(server_->requireNoKey(false).has_value());
    QVERIFY(dialog != nullptr);
    QCOMPARE(dialog->text(), QStringLiteral("Notebook generated successfully!"));
    const auto head = server_->lastHead();
    QVERIFY(head.has_value());
    QVERIFY2(head->find("Authorization") == std::string::npos, head->c_str());
    QVERIFY(w.exportButton->isEnabled());
}

// A service that limits requests is asked again after the wait it names,
// and the status line counts it down.
void GenerationFlowTest::limitedServiceIsWaitedOutWithACountdown() {
    const nlohmann::json limited = {
        {"status", 429},
        {"headers", {{"Retry-After", "2"}}},
        {"body", R"({"error":{"code":"1302","message":"您当前使用该API的并发数过高"}})"}};
    // The entries under "first" are served before the content. With one entry, request one gets
    // the 429 and request two gets kReply, which makes the count before + 2 at the end.
    QVERIFY(server_->setReply(nlohmann::json{{"first", {limited}}, {"content", kReply}}.dump())
                .has_value());
    Workbench w{};
    QVERIFY(openOverService(w));
    const int before = server_->requestCount().value_or(-1);
    generateWith(w, QStringLiteral("Plot the iris data"));
    QStringList countdown;
    // Polling may catch the line at any step of the wait, so any of these texts will do; 3 is one
    // more than the 2 the server names.
    for (const int seconds : {1, 2, 3}) {
        countdown << QStringLiteral("> ") +
                         QString::fromStdString(i18n::Tf("status.retryWaiting", seconds));
    }
    // Has to come before the wait for the dialog, because the finished run writes its own status
    // over the countdown.
    QTRY_VERIFY2(countdown.contains(w.status->text()), qPrintable(w.status->text()));
    QMessageBox* dialog = test::waitForDialog(fx_.app());
    QVERIFY(dialog != nullptr);
    QCOMPARE(dialog->text().toStdString(), i18n::T("success.generated"));
    QCOMPARE(server_->requestCount().value_or(-1), before + 2);
}

// No waiting mends an empty account: it is said at once, with its advice.
void GenerationFlowTest::emptyAccountIsNeverAskedAgain() {
    // The status is 429 with a Retry-After header, just as in the limited case. Only the body
    // differs, so the decision not to retry must come from there.
    const nlohmann::json empty = {
        {"status", 429},
        {"headers", {{"Retry-After", "1"}}},
        {"body", R"({"error":{"code":"1113","message":"您的账户已欠费，请充值后重试。"}})"}};
    QVERIFY(server_->setReply(empty.dump()).has_value());
    Workbench w{};
    QVERIFY(openOverService(w));
    const int before = server_->requestCount().value_or(-1);
    generateWith(w, QStringLiteral("Plot the iris data"));
    QMessageBox* dialog = test::waitForDialog(fx_.app());
    QVERIFY(dialog != nullptr);
    QVERIFY2(dialog->text().contains(QStringLiteral("您的账户已欠费")), qPrintable(dialog->text()));
    QVERIFY2(dialog->text().endsWith(QStringLiteral("\n\n") +
                                     QString::fromStdString(i18n::T("advice.noBalance"))),
             qPrintable(dialog->text()));
    QTest::qWait(1500);  // longer than the wait it named
    // One request in all, against two in the limited case: a retry after the named second would
    // have arrived during the 1.5 seconds above.
    QCOMPARE(server_->requestCount().value_or(-1), before + 1);
}

QTEST_MAIN(GenerationFlowTest)
#include "generation_flow_test.moc"
