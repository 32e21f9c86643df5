// A generation watched while the reply streams in: the live status and
// summary, Cancel, and a reply whose end is missing. The real window,
// offscreen, against the scripted chat-completion server on 127.0.0.1.

#include "app.h"
#include "gui_test_support.h"
#include "i18n/i18n.h"
#include "support/fake_openai_server.h"

#include <memory>
#include <string>

#include <QElapsedTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include <nlohmann/json.hpp>

using namespace velnarod;
using namespace velnarod::test;

namespace {

// Twelve Markdown blocks: a summary taller than its box.
std::string longReply() {
    std::string reply;
    for (int i = 1; i <= 12; ++i) {
        reply += "```markdown\n## Step " + std::to_string(i) + "\nline\nline\n```\n";
    }
    return reply;
}

}  // namespace

class LiveGenerationTest : public test::ServedWindowSuite {
    Q_OBJECT

private slots:
    void summaryGrowsWhileTheReplyArrives();
    void cancelRestoresTheWorkbench();
    void cutOffReplyIsAnnounced();

private:
    // Opens the window over a service that answers with this reply.
    bool start(const nlohmann::json& reply, Workbench& w);
};

bool LiveGenerationTest::start(const nlohmann::json& reply, Workbench& w) {
    if (!server_->setReply(reply.dump())) {
        return false;
    }
    configureOpenAi(fx_.cfg(), server_->apiBase());
    if (!fx_.open()) {
        return false;
    }
    w = workbench(fx_.app());
    w.task->setPlainText(QStringLiteral("a task"));
    return true;
}

void LiveGenerationTest::summaryGrowsWhileTheReplyArrives() {
    // About 14 KB of events in writes of 600 bytes, 100 ms apart: over two
    // seconds of stream.
    Workbench w{};
    QVERIFY(start(
        {{"content", longReply()}, {"event_chars", 6}, {"write_size", 600}, {"pause", 0.1}}, w));
    QVERIFY(w.cancel->isHidden());
    QTest::mouseClick(w.generate, Qt::LeftButton);
    QVERIFY(!w.cancel->isHidden());
    QVERIFY(w.cancel->isEnabled());

    // Cells complete so far, before the reply is: how many depends on how
    // busy the machine is when the first update comes.
    QTRY_VERIFY(w.preview->toPlainText().startsWith(QStringLiteral("Notebook contains ")));
    QVERIFY(test::openDialogs(fx_.app()).empty());
    QVERIFY(!w.preview->toPlainText().startsWith(QStringLiteral("Notebook contains 13 cells:")));
    QVERIFY2(w.status->text().startsWith(QStringLiteral("> Writing the notebook… ")) &&
                 w.status->text().contains(QStringLiteral(" cells · ")),
             qPrintable(w.status->text()));
    QVERIFY(w.status->text().endsWith(QStringLiteral(" s")));
    QVERIFY(!w.generate->isEnabled());

    // Once the summary is taller than its box, its scroll position stays
    // where it is while it keeps growing.
    QTRY_VERIFY(w.preview->verticalScrollBar()->maximum() > 3);
    w.preview->verticalScrollBar()->setValue(2);
    const QString shown = w.preview->toPlainText();
    QTRY_VERIFY(w.preview->toPlainText() != shown);
    if (test::openDialogs(fx_.app()).empty()) {
        QCOMPARE(w.preview->verticalScrollBar()->value(), 2);
    }

    QMessageBox* dialog = test::waitForDialog(fx_.app());
    QVERIFY(dialog != nullptr);
    QCOMPARE(dialog->text(), QStringLiteral("Notebook generated successfully!"));
    QVERIFY(w.preview->toPlainText().startsWith(QStringLiteral("Notebook contains 13 cells:")));
    QCOMPARE(w.status->text(), QStringLiteral("> Generation complete!"));
    QVERIFY(w.cancel->isHidden());
}

void LiveGenerationTest::cancelRestoresTheWorkbench() {
    Workbench w{};
    QVERIFY(start({{"content", "```python\nprint(1)\n```"}}, w));
    QTest::mouseClick(w.generate, Qt::LeftButton);
    QVERIFY(test::waitForDialog(fx_.app()) != nullptr);
    closeDialogs(fx_.app());
    const QString earlier = w.preview->toPlainText();
    const auto* kept = fx_.app().generator.get();

    // A reply that would take a minute.
    QVERIFY(server_->setReply(
        nlohmann::json{{"content", longReply()}, {"write_size", 400}, {"pause", 0.5}}.dump()));
    QTest::mouseClick(w.generate, Qt::LeftButton);
    QTRY_VERIFY(w.status->text().startsWith(QStringLiteral("> Writing the notebook…")));
    QVERIFY(w.preview->toPlainText() != earlier);

    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(w.cancel, Qt::LeftButton);
    QCOMPARE(w.status->text(), QStringLiteral("> Generation cancelled"));
    QCOMPARE(w.preview->toPlainText(), earlier);
    QVERIFY(w.generate->isEnabled());
    QVERIFY(w.exportButton->isEnabled());
    QVERIFY(w.previewButton->isEnabled());
    QVERIFY(w.cancel->isHidden());
    QTRY_VERIFY(!fx_.app().isGenerating());
    QVERIFY2(clock.elapsed() < 5000, "the figure itself is measured in the benchmark");

    // Nothing the stopped worker might still report shows up.
    QTest::qWait(300);
    QVERIFY(test::openDialogs(fx_.app()).empty());
    QCOMPARE(w.status->text(), QStringLiteral("> Generation cancelled"));
    QCOMPARE(fx_.app().generator.get(), kept);
}

void LiveGenerationTest::cutOffReplyIsAnnounced() {
    Workbench w{};
    QVERIFY(start(
        {{"content", "```markdown\n# A\n```\n```python\nprint("}, {"finish_reason", "length"}}, w));
    QTest::mouseClick(w.generate, Qt::LeftButton);
    QMessageBox* dialog = test::waitForDialog(fx_.app());
    QVERIFY(dialog != nullptr);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Success"));
    QCOMPARE(dialog->text(), QStringLiteral("Notebook generated successfully!\n\nThe reply was cut "
                                            "off before its end, so the notebook holds only its "
                                            "complete cells. Try a shorter task."));
    QVERIFY(w.preview->toPlainText().startsWith(QStringLiteral("Notebook contains 2 cells:")));
    QVERIFY(
        w.preview->toPlainText().endsWith(QStringLiteral("[The end of the reply is missing]\n")));
    QVERIFY(w.exportButton->isEnabled());
}

QTEST_MAIN(LiveGenerationTest)
#include "live_generation_test.moc"
