/*
 * Edits the summary in place while it grows: a count line on top, the items, then an end part that
 * each step replaces. grow() finds that part by the length its previous call left in endLength_,
 * so the text must not be changed in between except through startGrowing() or showText().
 */
#include "summary_entry.h"

#include "generation/notebook_summary.h"
#include "text.h"

#include <QTextCursor>
#include <QTextDocument>

namespace velnarod::gui {

SummaryEntry::SummaryEntry(QWidget* parent) : MultiLineEntry(10, parent) {}

void SummaryEntry::startGrowing() {
    clear();
    growing_ = true;
    cells_ = 0;
    endLength_ = 0;
}

void SummaryEntry::grow(std::size_t cells, const QString& newItems, bool cutOff) {
    if (!growing_) {
        startGrowing();
    }
    const QString head = toQ(generation::summaryHead(cells));
    const QString end = toQ(generation::summaryEnd(cells, cutOff));
    QTextCursor cursor(document());
    cursor.beginEditBlock();
    if (document()->isEmpty()) {
        cursor.insertText(head + newItems + end);
    } else {
        // The old end, then the count line: everything between stays as it is.
        cursor.movePosition(QTextCursor::End);
        // In a text ending at position 100 with endLength_ 12, this selects 88 to 100, which the
        // insert replaces.
        cursor.setPosition(cursor.position() - endLength_, QTextCursor::KeepAnchor);
        cursor.insertText(newItems + end);
        cursor.movePosition(QTextCursor::Start);
        cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        // Just the head's first line goes in, because the selection stops before the line break.
        cursor.insertText(head.first(head.indexOf(QLatin1Char('\n'))));
    }
    cursor.endEditBlock();
    cells_ = cells;
    endLength_ = static_cast<int>(end.size());
}

void SummaryEntry::showText(const QString& text) {
    growing_ = false;
    setPlainText(text);
}

}  // namespace velnarod::gui
