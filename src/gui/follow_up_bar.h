#pragma once

#include "button_states.h"

#include <QWidget>

class QLineEdit;
class QPushButton;

namespace velnarod::gui {

// Beside Generate: one line saying what to change in the shown notebook
// (named for screen readers, its example in the line), the button that asks
// the model for it, and Undo, back to the version the shown one was made from.
class FollowUpBar : public QWidget {
    Q_OBJECT

public:
    explicit FollowUpBar(QWidget* parent = nullptr);

    void applyButtonStates(const ButtonStates& states);
    QString instruction() const;
    // After the change was made: the next one starts from an empty line.
    void clear();

signals:
    void followUpRequested(const QString& instruction);
    void undoRequested();

private:
    QLineEdit* entry_ = nullptr;
    QPushButton* askButton_ = nullptr;
    QPushButton* undoButton_ = nullptr;
    bool askEnabled_ = false;
};

}  // namespace velnarod::gui
