// A generation watched while the reply streams in: the live status and
// summary, Cancel, and a reply whose end is missing. The real window,
// offscreen, against the scripted chat-completion server on 127.0.0.1.

#include "ai/driver.h"
#include "app.h"
#include "generation/notebook_summary.h"
#include "gui_test_support.h"
#include "i18n/i18n.h"
#include "summary_entry.h"
#include "support/fake_openai_server.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <QElapsedTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include <nlohmann/json.hpp>

using namespace velnarod;
using namespace velnarod::test;

namespace {

// Twelve Markdown blocks: a summary taller than its box.
std::string longReply() {
    std::string reply;
    // Each block becomes one Markdown cell, so with the title cell the finished notebook has 13.
    for (int i = 1; i <= 12; ++i) {
        reply += "```markdown\n## Step " + std::to_string(i) + "\nline\nline\n```\n";
    }
    return reply;
}

// Blocks of both kinds, some of several lines, some longer than an excerpt,
// some in Chinese.
std::string manyBlocks(int count) {
    // Text outside a block, with a carriage return, so the parser also has to get past what is no
    // cell.
    std::string reply = "Here it is.\r\n";
    for (int i = 1; i <= count; ++i) {
        const std::string n = std::to_string(i);
        // The kinds take turns by the remainder of i: 1 gives Python with mixed line ends, 2 a
        // long Markdown line, 3 an empty Python block, 0 Chinese Markdown. Blocks 1 to 4 cover all
        // of them.
        switch (i % 4) {
        case 0:
            reply += "```markdown\n## 第 " + n + " 步\n说明\n```\n";
            break;
        case 1:
            reply += "```python\nx_" + n + " = " + n + "\r\nprint(x_" + n + ")\n```\n\n";
            break;
        case 2:
            // No line break after the closing fence, so the next block's fence follows on the same
            // line.
            reply += "```markdown\n" + std::string(120, 'm') + n + "\n```";
            break;
        default:
            reply += "```python\n```\n";
        }
    }
    // The last block never closes, which is why the tests expect the note about a missing end.
    return reply + "```python\nunfinished";
}

// A whole summary as a text box shows it, line ends made one.
QString asShown(const std::string& summary) {
    // The text box turns every line end into a plain newline. Passing the expected text through
    // one as well keeps carriage returns from counting as a difference.
    QPlainTextEdit box;
    box.setPlainText(QString::fromStdString(summary));
    return box.toPlainText();
}

}  // namespace

// Each window test hands start() a scripted reply, whose sizes and pauses decide how long the
// stream lasts, and then watches the controls. While a reply streams, the checks wait for a state
// and do not expect an exact number of cells, since that depends on timing. Exact texts are
// compared once the dialog is up or Cancel has been clicked.
class LiveGenerationTest : public test::ServedWindowSuite {
    Q_OBJECT

private slots:
    void summaryGrowsWhileTheReplyArrives();
    void cancelRestoresTheWorkbench();
    void cutOffReplyIsAnnounced();
    void summaryGrownInPiecesIsTheWholeSummary();
    void longStreamedReplyGivesTheWholeReplysNotebook();
    void thinkingIsShownApartAndNeverBecomesCells();
    void thoughtsAloneFailWithAdvice();

private:
    // Opens the window over a service that answers with this reply.
    bool start(const nlohmann::json& reply, Workbench& w);
};

// The reply is set before the window opens, and w is filled in last. When this gives false, w
// still holds null pointers and must not be used.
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
    // No wait in between: the click itself has to bring up Cancel.
    QVERIFY(!w.cancel->isHidden());
    QVERIFY(w.cancel->isEnabled());

    // Cells complete so far, before the reply is: how many depends on how
    // busy the machine is when the first update comes.
    QTRY_VERIFY(w.preview->toPlainText().startsWith(QStringLiteral("Notebook contains ")));
    // No dialog yet, and below not yet the full 13 cells: the summary really was shown before the
    // reply ended.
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
    // The wait above ensures a range beyond 3, so position 2 is neither the top nor the bottom and
    // a jump to either end would be noticed.
    w.preview->verticalScrollBar()->setValue(2);
    const QString shown = w.preview->toPlainText();
    QTRY_VERIFY(w.preview->toPlainText() != shown);
    // The reply may have ended during the wait. The position is checked only while the summary is
    // still growing.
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

// A first generation runs to its end so that Cancel has an earlier notebook to return to.
void LiveGenerationTest::cancelRestoresTheWorkbench() {
    Workbench w{};
    QVERIFY(start({{"content", "```python\nprint(1)\n```"}}, w));
    QTest::mouseClick(w.generate, Qt::LeftButton);
    QVERIFY(test::waitForDialog(fx_.app()) != nullptr);
    closeDialogs(fx_.app());
    const QString earlier = w.preview->toPlainText();
    // Kept to compare addresses later, never to be read through.
    const auto* kept = fx_.app().generator.get();

    // A reply that would take a minute.
    QVERIFY(server_->setReply(
        nlohmann::json{{"content", longReply()}, {"write_size", 400}, {"pause", 0.5}}.dump()));
    QTest::mouseClick(w.generate, Qt::LeftButton);
    QTRY_VERIFY(w.status->text().startsWith(QStringLiteral("> Writing the notebook…")));
    // The stream has already replaced the earlier summary, so finding it again after Cancel means
    // it was restored.
    QVERIFY(w.preview->toPlainText() != earlier);

    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(w.cancel, Qt::LeftButton);
    // These checks follow the click without a wait: the workbench is given back at once, while the
    // worker may take longer to stop and is waited for below.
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
    // Still the same generator object, so the stopped run has not put its own in place.
    QCOMPARE(fx_.app().generator.get(), kept);
}

void LiveGenerationTest::cutOffReplyIsAnnounced() {
    Workbench w{};
    QVERIFY(start(
        {{"content", "```markdown\n# A\n```\n```python\nprint("}, {"finish_reason", "length"}}, w));
    QTest::mouseClick(w.generate, Qt::LeftButton);
    QMessageBox* dialog = test::waitForDialog(fx_.app());
    QVERIFY(dialog != nullptr);
    // A cut-off reply still counts as a success, with a note added to the message.
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Success"));
    QCOMPARE(dialog->text(), QStringLiteral("Notebook generated successfully!\n\nThe reply was cut "
                                            "off before its end, so the notebook holds only its "
                                            "complete cells. Try a shorter task."));
    // The title and "# A". The unclosed print( is dropped.
    QVERIFY(w.preview->toPlainText().startsWith(QStringLiteral("Notebook contains 2 cells:")));
    QVERIFY(
        w.preview->toPlainText().endsWith(QStringLiteral("[The end of the reply is missing]\n")));
    QVERIFY(w.exportButton->isEnabled());
}

void LiveGenerationTest::summaryGrownInPiecesIsTheWholeSummary() {
    ai::IncrementalReplyParser parser;
    // Forty blocks over the number of cells a summary lists, so the line that counts the rest is
    // covered too.
    parser.finish(manyBlocks(static_cast<int>(generation::kSummaryCells) + 40));
    auto generator = notebook::NewGenerator();
    generator->AddTitleCell("Title", "A task");
    generator->AddReplyCells(parser.take());
    const notebook::Notebook& nb = generator->GetNotebook();
    // One cell at a time, in sevens, in large pieces, and all at once. With the last step the
    // inner loop does not run, since its start already equals the number of cells.
    for (const std::size_t step :
         {std::size_t{1}, std::size_t{7}, std::size_t{260}, nb.Cells.size()}) {
        gui::SummaryEntry entry;
        // Leaves other text in the box, so the first grow() has to replace it and not add to it.
        entry.showText(QStringLiteral("an earlier notebook's summary"));
        for (std::size_t cells = std::min(step, nb.Cells.size()); cells < nb.Cells.size();
             cells += step) {
            notebook::Notebook prefix = nb;
            prefix.Cells.resize(cells);
            // summaryItems() is told how many cells the entry already shows, and grow() adds its
            // result. After each piece the box must read the same as a summary built in one go.
            entry.grow(cells, QString::fromStdString(
                                  generation::summaryItems(prefix, entry.cellsShown())));
            QCOMPARE(entry.toPlainText(), asShown(generation::buildSummary(prefix)));
        }
        // The same entry is grown twice to its full size, first as complete and then as cut off,
        // so the note about the missing end must also arrive when no cell is new.
        for (const bool cutOff : {false, true}) {
            entry.grow(nb.Cells.size(),
                       QString::fromStdString(generation::summaryItems(nb, entry.cellsShown())),
                       cutOff);
            QCOMPARE(entry.toPlainText(), asShown(generation::buildSummary(nb, cutOff)));
        }
    }
}

void LiveGenerationTest::longStreamedReplyGivesTheWholeReplysNotebook() {
    const std::string reply = manyBlocks(700);
    Workbench w{};
    QVERIFY(start({{"content", reply}, {"event_chars", 1000}, {"write_size", 3000}}, w));
    QTest::mouseClick(w.generate, Qt::LeftButton);
    QVERIFY(test::waitForDialog(fx_.app()) != nullptr);
    const notebook::Notebook& nb = fx_.app().generator->GetNotebook();
    // The reference: the same reply parsed in one piece. The window received it in parts that can
    // split a fence or a character's neighbours anywhere.
    const std::vector<ai::Cell> whole = ai::parseNotebookContent(reply);
    QCOMPARE(nb.Cells.size(), whole.size() + 1);
    for (std::size_t i = 0; i < whole.size(); ++i) {
        // Shifted by one because the notebook starts with the title cell.
        QCOMPARE(nb.Cells[i + 1].CellType, whole[i].CellType);
        QCOMPARE(nb.Cells[i + 1].Source, whole[i].Source);
    }
    // Cut off is expected although the server gave no such reason: the unclosed last block is
    // enough.
    QCOMPARE(w.preview->toPlainText(), asShown(generation::buildSummary(nb, true)));
    QVERIFY(w.preview->toPlainText().contains(QStringLiteral("… and 201 more cells")));
}

void LiveGenerationTest::thinkingIsShownApartAndNeverBecomesCells() {
    // About 5 KB of thoughts in writes of 400 bytes, 100 ms apart, with a
    // draft that is no cell.
    const std::string thoughts =
        "Let me draft it first:\n```python\ndraft()\n```\n" + std::string(1200, '.');
    Workbench w{};
    QVERIFY(start({{"reasoning", thoughts},
                   {"content", "```python\nprint(1)\n```"},
                   {"usage", {120, 345}},
                   {"event_chars", 40},
                   {"write_size", 400},
                   {"pause", 0.1}},
                  w));
    auto* panel = test::find<QWidget>(fx_.app(), "reasoningPanel");
    auto* button = test::find<QToolButton>(fx_.app(), "reasoningButton");
    auto* thinking = test::find<QPlainTextEdit>(fx_.app(), "reasoningEntry");
    // Checked together before use, as a search by name gives nullptr for a missing widget.
    QVERIFY(panel && button && thinking);
    QVERIFY(panel->isHidden());
    QCOMPARE(button->accessibleName(), QStringLiteral("Show the model's thinking"));
    QCOMPARE(thinking->accessibleName(), QStringLiteral("The model's thinking"));
    QVERIFY(thinking->isReadOnly());

    QTest::mouseClick(w.generate, Qt::LeftButton);
    QTRY_VERIFY2(w.status->text().startsWith(QStringLiteral("> Thinking… ")),
                 qPrintable(w.status->text()));
    QVERIFY2(w.status->text().endsWith(QStringLiteral(" KB")), qPrintable(w.status->text()));
    QVERIFY(!panel->isHidden());
    QVERIFY(!button->isChecked());  // closed until the student opens it
    QVERIFY(thinking->isHidden());
    // Opened while the thoughts are still streaming, since the panel is hidden again once the
    // generation ends.
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(!thinking->isHidden());
    QTRY_VERIFY(thinking->toPlainText().contains(QStringLiteral("draft()")));

    QMessageBox* dialog = test::waitForDialog(fx_.app());
    QVERIFY(dialog != nullptr);
    QCOMPARE(dialog->text(), QStringLiteral("Notebook generated successfully!\n\nTokens used: 120 "
                                            "for the prompt, 345 for the answer (thinking "
                                            "included)."));
    // The title and print(1). The fenced draft in the thoughts would have made a third cell.
    QVERIFY(w.preview->toPlainText().startsWith(QStringLiteral("Notebook contains 2 cells:")));
    QVERIFY(!w.preview->toPlainText().contains(QStringLiteral("draft")));
    QCOMPARE(
        w.status->text(),
        QStringLiteral("> Generation complete! Tokens: 120 for the prompt, 345 for the answer"));
    // The thoughts go with the generation.
    QVERIFY(panel->isHidden());
    QVERIFY(thinking->toPlainText().isEmpty());
}

// The fenced block lies inside the think tags and nothing follows them, so no cell is left and the
// generation has to fail.
void LiveGenerationTest::thoughtsAloneFailWithAdvice() {
    Workbench w{};
    QVERIFY(start({{"content", "<think>\n```python\ndraft()\n```\n</think>"}}, w));
    QTest::mouseClick(w.generate, Qt::LeftButton);
    QMessageBox* dialog = test::waitForDialog(fx_.app());
    QVERIFY(dialog != nullptr);
    // Compared with the translated text by its key, so the test does not repeat the wording.
    QVERIFY2(dialog->text().endsWith(QString::fromStdString(i18n::T("advice.thoughtOnly"))),
             qPrintable(dialog->text()));
    QVERIFY(w.preview->toPlainText().isEmpty());
    QCOMPARE(w.status->text(), QStringLiteral("> Generation failed"));
}

QTEST_MAIN(LiveGenerationTest)
#include "live_generation_test.moc"
