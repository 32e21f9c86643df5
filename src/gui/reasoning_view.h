#pragma once

#include <QString>
#include <QWidget>

class QToolButton;

namespace velnarod::gui {

class MultiLineEntry;

// What a thinking model reasons before it answers, to read while it comes: a
// button that opens and closes a read-only view of it. Closed at first, and
// out of sight until there is reasoning to show; the reasoning is never part
// of the notebook.
class ReasoningView : public QWidget {
    Q_OBJECT

public:
    explicit ReasoningView(QWidget* parent = nullptr);

    // More of the reasoning; shows the button.
    void append(const QString& more);
    // Forgets the reasoning and goes out of sight, closed again.
    void clear();

private:
    void setOpen(bool open);

    QToolButton* toggleButton_ = nullptr;
    MultiLineEntry* reasoningEntry_ = nullptr;
};

}  // namespace velnarod::gui
