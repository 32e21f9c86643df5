#pragma once

#include "check/cell_result.h"

#include <memory>
#include <optional>
#include <string>

#include <QWidget>

class QProgressBar;
class QPushButton;

namespace velnarod::services {
class CheckJob;
class Job;
class RepairJob;
}  // namespace velnarod::services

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
    void onCheck();
    void startCheck();
    void onCancel();
    void cancelWork();
    void onProgress(int done, int total);
    void onCheckFinished(services::CheckJob& job);
    void onUnavailable(const std::vector<std::string>& modules);
    void onRepair(std::size_t cellIndex);
    void onRepairFinished(services::RepairJob& job);
    void onInstall(const QString& package);
    void onInstallFinished(services::Job& job);
    template <typename J>
    J& adopt(J* job);
    void retire(services::Job& job);
    void setBusy(bool busy);
    void setStatus(const QString& text);
    void reportOutcome(const check::CheckReport& report);
    bool dropped() const;

    App& app_;
    services::Job* job_ = nullptr;  // the check or install that runs, a child of the panel
    QPushButton* checkButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QProgressBar* progressBar_ = nullptr;
    CheckResultsView* results_ = nullptr;
    bool busy_ = false;
    std::string python_;  // the interpreter of the last check
    std::shared_ptr<const check::CheckReport> report_;
    std::size_t repairing_ = 0;
    QString installing_;
};

}  // namespace velnarod::gui
