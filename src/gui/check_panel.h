#pragma once

#include "button_states.h"
#include "check/cell_result.h"

#include <memory>
#include <optional>
#include <string>

#include <QPointer>
#include <QSet>
#include <QString>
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
class RepairProposal;

// Checking the current notebook by running it: the check and cancel buttons,
// a progress bar (cell i of n), the results, and the repair and install
// actions of failed cells. A repair is shown as a proposal and changes the
// notebook only when the user applies it. The status line belongs to the workbench; this
// panel tells it what to show.
class CheckPanel : public QWidget {
    Q_OBJECT

public:
    explicit CheckPanel(App& app, QWidget* parent = nullptr);

    // Whether a check, a repair or an install runs, and whether its cancel
    // was asked for.
    bool isBusy() const { return busy_; }
    bool isCancelling() const { return cancelling_; }
    // The states of its buttons, from the window's buttonStates.
    void applyButtonStates(const ButtonStates& states);
    // A new notebook: the results of the old one go.
    void clearResults();

signals:
    // A Markdown status line, as the workbench shows it.
    void statusChanged(const QString& markdown);
    // A job started or ended, or its cancel was asked for: the window's
    // buttons change.
    void activityChanged();
    // An applied repair changed the notebook's cells.
    void notebookChanged();
    // A check ran every cell: whether none failed.
    void checked(bool passed);

private:
    void createWidgets();
    void onCheck();
    void startCheck();
    void runCheck(const std::string& python);
    void onCancel();
    void cancelWork();
    void onProgress(int done, int total);
    void onCheckFinished(services::CheckJob& job);
    void onUnavailable(const std::vector<std::string>& modules);
    void onRepair(std::size_t cellIndex);
    void onRepairFinished(services::RepairJob& job);
    void onApplyRepair();
    void onDiscardRepair();
    void onInstall(const QString& package);
    void startInstall(const QString& package);
    void onInstallFinished(services::Job& job);
    template <typename J>
    J& adopt(std::unique_ptr<J> job);
    void retire(services::Job& job);
    void setBusy(bool busy);
    void setStatus(const QString& text);
    void reportOutcome(const check::CheckReport& report);
    bool dropped() const;

    App& app_;
    QPointer<services::Job> job_;  // the check, repair or install that runs
    QPushButton* checkButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QProgressBar* progressBar_ = nullptr;
    CheckResultsView* results_ = nullptr;
    RepairProposal* proposal_ = nullptr;
    bool busy_ = false;
    bool cancelling_ = false;
    std::string python_;  // the interpreter of the last check
    std::shared_ptr<const check::CheckReport> report_;
    std::size_t repairing_ = 0;
    QString installing_;
    QSet<QString> allowedPackages_;  // projects the user agreed to install, this session
};

}  // namespace velnarod::gui
