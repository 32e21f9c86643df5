/*
 * Lays out a text line with two buttons and turns their use into signals; it changes no notebook
 * itself. The owner calls applyButtonStates() to say what is possible, and everything is disabled
 * until then. The ask button and Enter share one handler, which checks the same state before it
 * emits the trimmed text.
 */
#include "follow_up_bar.h"

#include "panel_layout.h"
#include "text.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

namespace velnarod::gui {

FollowUpBar::FollowUpBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("followUpBar"));
    entry_ = new QLineEdit;
    entry_->setObjectName(QStringLiteral("followUpEntry"));
    entry_->setPlaceholderText(qT("placeholder.followUp"));
    entry_->setAccessibleName(qT("form.followUp"));
    entry_->setEnabled(false);
    askButton_ = makeButton("button.followUp", "followUpButton", false);
    undoButton_ = makeButton("button.undo", "undoButton", false);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(entry_, 1);
    layout->addWidget(askButton_);
    layout->addWidget(undoButton_);

    // Blank text is sent too, as an empty string, so a receiver must expect one.
    const auto ask = [this] {
        if (askEnabled_) {
            emit followUpRequested(instruction());
        }
    };
    connect(askButton_, &QPushButton::clicked, this, ask);
    // Enter in the line asks, as the button does.
    connect(entry_, &QLineEdit::returnPressed, this, ask);
    connect(undoButton_, &QPushButton::clicked, this, &FollowUpBar::undoRequested);
}

void FollowUpBar::applyButtonStates(const ButtonStates& states) {
    askEnabled_ = states.followUp;
    askButton_->setEnabled(states.followUp);
    // Without a notebook to change there is nothing to type either.
    entry_->setEnabled(states.followUp);
    // Undo has its own state and can be possible while asking is not.
    undoButton_->setEnabled(states.undo);
}

QString FollowUpBar::instruction() const {
    return entry_->text().trimmed();
}

void FollowUpBar::clear() {
    entry_->clear();
}

}  // namespace velnarod::gui
