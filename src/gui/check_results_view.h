#pragma once

#include "check/cell_result.h"
#include "notebook/generator.h"

#include <cstddef>

#include <QWidget>

class QVBoxLayout;

namespace velnarod::gui {

// The results of a notebook check: one row per cell with its state (✓ ran,
// ✗ failed with its error, – not run), small pictures of the images it
// produced, and the actions for a failed cell (Repair; Install <package> for
// a missing module).
class CheckResultsView : public QWidget {
    Q_OBJECT

public:
    explicit CheckResultsView(QWidget* parent = nullptr);

    // Rows for every cell of the notebook, all not run yet.
    void reset(const notebook::Notebook& notebook);
    // Replaces the row of the cell the result is for.
    void showResult(const check::CellResult& result);
    void clear();
    // Actions stay visible but do nothing while a job runs.
    void setActionsEnabled(bool enabled);

signals:
    void repairRequested(std::size_t cellIndex);
    void installRequested(const QString& package);

private:
    QWidget* makeRow(const check::CellResult& result);
    QWidget* makeActions(const check::CellResult& result);

    QVBoxLayout* rows_ = nullptr;
    bool actionsEnabled_ = true;
    std::vector<QString> typeLabels_;  // per cell
};

// "✓", "✗" or "–".
QString stateMark(check::CellState state);

}  // namespace velnarod::gui
