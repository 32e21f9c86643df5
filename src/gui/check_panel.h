#pragma once

#include "check/cell_result.h"
#include "check_worker.h"
#include "repair_job.h"

#include <memory>
#include <optional>
#include <string>

#include <QWidget>

class QProgressBar;
class QPushButton;

namespace velnarod::gui {

class App;
class CheckResultsView;

// Checking the current notebook by running it: the check and cancel buttons,
// a progress bar (cell i of n), the results, and the repair and install
// actions of failed cells. The status line belongs to the workbench; this
// panel tells it what to show.
class CheckPanel : public QWidget {
    Q_OBJECT

public:
    explicit CheckPanel(App& app, QWidget* parent = nullptr);

    // Enabled with export and preview, once a notebook is there.
    void setCheckEnabled(bool enabled);
    // A new notebook: the results of the old one go.
    void clearResults();
    bool isBusy() const { return busy_; }

signals:
    // A Markdown status line, as the workbench shows it.
    void statusChanged(const QString& markdown);
    // A job started or ended; the workbench holds its other actions meanwhile.
    void busyChanged(bool busy);
    // A repair changed the notebook's cells.
    void notebookChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void createWidgets();
    void connectWorker();
    void onCheck();
    void startCheck();
    void onCancel();
    void onProgress(int done, int total, std::shared_ptr<const check::CellResult> cell);
    void onCheckFinished(std::shared_ptr<const check::CheckReport> report, const QString& error);
    void onUnavailable(const QString& python, const QString& modules);
    void onRepair(std::size_t cellIndex);
    void onRepairFinished();
    void onInstall(const QString& package);
    void onInstallFinished(const QString& error);
    void setBusy(bool busy);
    void setStatus(const QString& text);
    void reportOutcome(const check::CheckReport& report);
    bool dropped() const;

    App& app_;
    CheckWorker worker_;
    std::unique_ptr<services::RepairJob> repair_;
    QPushButton* checkButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QProgressBar* progressBar_ = nullptr;
    CheckResultsView* results_ = nullptr;
    bool busy_ = false;
    bool cancelled_ = false;
    std::string python_;  // the interpreter of the last check
    std::shared_ptr<const check::CheckReport> report_;
    std::size_t repairing_ = 0;
    QString installing_;
};

}  // namespace velnarod::gui
