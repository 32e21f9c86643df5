/*
 * Collects streamed text in a read-only entry below a toggle button. append() brings the whole
 * widget into sight, and clear() empties, closes and hides it for the next answer. Opening is
 * separate from this: the button's checked state drives setOpen(), so text also gathers while the
 * entry is closed.
 */
#include "reasoning_view.h"

#include "multi_line_entry.h"
#include "text.h"

#include <QScrollBar>
#include <QTextCursor>
#include <QToolButton>
#include <QVBoxLayout>

namespace velnarod::gui {

namespace {

constexpr int kVisibleRows = 6;

}  // namespace

ReasoningView::ReasoningView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("reasoningPanel"));
    toggleButton_ = new QToolButton;
    toggleButton_->setObjectName(QStringLiteral("reasoningButton"));
    toggleButton_->setText(qT("reasoning.title"));
    toggleButton_->setAccessibleName(qT("reasoning.show"));
    toggleButton_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toggleButton_->setAutoRaise(true);
    toggleButton_->setCheckable(true);

    reasoningEntry_ = new MultiLineEntry(kVisibleRows);
    reasoningEntry_->setObjectName(QStringLiteral("reasoningEntry"));
    reasoningEntry_->setAccessibleName(qT("reasoning.title"));
    reasoningEntry_->setReadOnly(true);
    reasoningEntry_->setLineWrapMode(QPlainTextEdit::WidgetWidth);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(toggleButton_, 0, Qt::AlignLeft);
    layout->addWidget(reasoningEntry_);
    connect(toggleButton_, &QToolButton::toggled, this, &ReasoningView::setOpen);
    clear();
}

void ReasoningView::append(const QString& more) {
    show();
    // A reader scrolled up to an earlier thought stays there.
    QScrollBar* bar = reasoningEntry_->verticalScrollBar();
    // Must be read before the insertion, which raises the maximum. At 40 of 40 the view follows
    // to, say, 43; at 25 it stays at 25.
    const bool following = bar->value() == bar->maximum();
    // A cursor of its own leaves the reader's selection alone. insertText() joins the pieces
    // without a line break: "Th" and "inking" become "Thinking".
    QTextCursor cursor(reasoningEntry_->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(more);
    if (following) {
        bar->setValue(bar->maximum());
    }
}

void ReasoningView::clear() {
    reasoningEntry_->clear();
    toggleButton_->setChecked(false);
    // Needed beside setChecked(), which emits nothing when the button is already unchecked, as in
    // the constructor.
    setOpen(false);
    hide();
}

void ReasoningView::setOpen(bool open) {
    toggleButton_->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
    reasoningEntry_->setVisible(open);
}

}  // namespace velnarod::gui
