/*
 * Holds one proposed cell text and shows it as a diff against the current one. propose() stores
 * the proposal and shows the panel, and withdraw() empties and hides it. The buttons only emit
 * signals: the receiver reads cellIndex() and proposed(), makes the change and withdraws the
 * panel.
 */
#include "repair_proposal.h"

#include "check/line_diff.h"
#include "panel_layout.h"
#include "text.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace velnarod::gui {

RepairProposal::RepairProposal(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("repairProposalPanel"));
    title_ = new QLabel;
    title_->setObjectName(QStringLiteral("repairProposalLabel"));
    title_->setTextFormat(Qt::PlainText);
    title_->setWordWrap(true);
    diff_ = new QPlainTextEdit;
    diff_->setObjectName(QStringLiteral("repairDiffView"));
    diff_->setReadOnly(true);
    // Unwrapped lines in a fixed-width font keep the diff marks in the first column.
    diff_->setLineWrapMode(QPlainTextEdit::NoWrap);
    diff_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    diff_->setMinimumHeight(120);
    title_->setBuddy(diff_);
    apply_ = makeButton("button.applyRepair", "applyRepairButton");
    apply_->setAccessibleName(qT("button.applyRepair"));
    discard_ = makeButton("button.discardRepair", "discardRepairButton");
    discard_->setAccessibleName(qT("button.discardRepair"));

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(apply_);
    buttons->addWidget(discard_);
    buttons->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(title_);
    layout->addWidget(diff_);
    layout->addLayout(buttons);
    connect(apply_, &QPushButton::clicked, this, &RepairProposal::applyRequested);
    connect(discard_, &QPushButton::clicked, this, &RepairProposal::discardRequested);
    hide();
}

// A second call replaces the first proposal. The pieces are joined without a separator, so each
// must bring its own line end: {"a\n", "b"} becomes "a\nb".
void RepairProposal::propose(std::size_t cellIndex, const std::string& current,
                             std::vector<std::string> proposed) {
    cellIndex_ = cellIndex;
    proposed_ = std::move(proposed);
    std::string after;
    for (const std::string& piece : proposed_) {
        after += piece;
    }
    // The index counts from 0 and the title from 1, so index 2 is shown as cell 3.
    const QString title = qTf("check.repairProposal", static_cast<int>(cellIndex + 1));
    title_->setText(title);
    diff_->setAccessibleName(title);
    diff_->setAccessibleDescription(qT("check.repairDiffHelp"));
    diff_->setPlainText(toQ(check::diffText(check::lineDiff(current, after))));
    show();
}

// Empties the vector that proposed() refers to, so a receiver must copy it before calling this.
// cellIndex_ keeps its old value.
void RepairProposal::withdraw() {
    hide();
    proposed_.clear();
    diff_->clear();
}

}  // namespace velnarod::gui
