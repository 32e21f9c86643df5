#pragma once

#include <QLineEdit>

namespace velnarod::gui {

// A masked single-line entry with a control at its end that reveals the
// text while it is checked.
class PasswordEntry : public QLineEdit {
    Q_OBJECT

public:
    explicit PasswordEntry(QWidget* parent = nullptr);

    QAction* revealAction() const { return reveal_; }

private:
    QAction* reveal_;
};

}  // namespace velnarod::gui
