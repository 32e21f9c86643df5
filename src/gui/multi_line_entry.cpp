/*
 * Gives a plain text edit a height worked out from its font, so that the requested rows fit. Both
 * size hints use it, so a layout that respects them does not squeeze the rows.
 */
#include "multi_line_entry.h"

#include <cmath>

#include <QScrollBar>

namespace velnarod::gui {

MultiLineEntry::MultiLineEntry(int minVisibleRows, QWidget* parent)
    : QPlainTextEdit(parent), minVisibleRows_(minVisibleRows) {
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setTabChangesFocus(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
}

int MultiLineEntry::heightForRows() const {
    const QMargins margins = contentsMargins();
    const qreal margin = 2 * document()->documentMargin();
    // Room for the sideways scroll bar too, so a long line never hides a row.
    const int scrollBar = horizontalScrollBar()->sizeHint().height();
    // With a line spacing of 16, 5 rows and a document margin of 4, this is 80 + 8, plus the
    // contents margins and the scroll bar.
    return fontMetrics().lineSpacing() * minVisibleRows_ + static_cast<int>(std::ceil(margin)) +
           margins.top() + margins.bottom() + scrollBar;
}

QSize MultiLineEntry::minimumSizeHint() const {
    return {QPlainTextEdit::minimumSizeHint().width(), heightForRows()};
}

QSize MultiLineEntry::sizeHint() const {
    return {QPlainTextEdit::sizeHint().width(), heightForRows()};
}

}  // namespace velnarod::gui
