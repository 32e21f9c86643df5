#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace velnarod::gui {

// A repair the AI service proposes for a failing cell, shown beside the cell
// as it is (removed lines marked "-", added lines "+") before anything
// changes: the model's code runs only once the user applies it.
class RepairProposal : public QWidget {
    Q_OBJECT

public:
    explicit RepairProposal(QWidget* parent = nullptr);

    // Shows the proposal for the cell at `cellIndex` (its place in the notebook).
    void propose(std::size_t cellIndex, const std::string& current,
                 std::vector<std::string> proposed);
    // Hides it; nothing was applied.
    void withdraw();

    std::size_t cellIndex() const { return cellIndex_; }
    const std::vector<std::string>& proposed() const { return proposed_; }

signals:
    void applyRequested();
    void discardRequested();

private:
    QLabel* title_ = nullptr;
    QPlainTextEdit* diff_ = nullptr;
    QPushButton* apply_ = nullptr;
    QPushButton* discard_ = nullptr;
    std::size_t cellIndex_ = 0;
    std::vector<std::string> proposed_;
};

}  // namespace velnarod::gui
