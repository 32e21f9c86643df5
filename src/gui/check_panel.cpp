/*
 * Runs the current notebook's cells through a background job and turns the outcome into results,
 * status lines and changes to the notebook. Check, repair and install share one pattern: set the
 * panel busy, hand a job to the application's host, connect to its signals, start it, and in its
 * finish handler retire it before anything else. A check leaves a report, from which a failed cell
 * can be repaired, and an interpreter, into which a package can be installed. An applied repair or
 * a successful install leads back into a new check. Outcomes that arrive while the window closes
 * are dropped.
 */
#include "check_panel.h"

#include "app.h"
#include "check_job.h"
#include "check_results_view.h"
#include "dialogs.h"
#include "install_job.h"
#include "markdown_text.h"
#include "panel_layout.h"
#include "python_choice.h"
#include "repair_job.h"
#include "repair_proposal.h"
#include "text.h"

#include <functional>
#include <memory>

#include <QHBoxLayout>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace velnarod::gui {

CheckPanel::CheckPanel(App& app, QWidget* parent) : QWidget(parent), app_(app) {
    setObjectName(QStringLiteral("checkPanel"));
    createWidgets();
}

void CheckPanel::createWidgets() {
    checkButton_ = makeButton("button.check", "checkButton", false);
    cancelButton_ = makeButton("button.cancelCheck", "cancelCheckButton", false);
    progressBar_ = new QProgressBar;
    progressBar_->setObjectName(QStringLiteral("checkProgressBar"));
    progressBar_->setAccessibleName(qT("check.progress"));
    progressBar_->setFormat(QStringLiteral("%v / %m"));
    progressBar_->hide();
    results_ = new CheckResultsView;
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("checkResultsScrollArea"));
    scroll->setWidget(results_);
    // Lets the results take the width of the scroll area instead of keeping their own size.
    scroll->setWidgetResizable(true);
    scroll->setMinimumHeight(120);
    proposal_ = new RepairProposal;

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(checkButton_);
    buttons->addWidget(cancelButton_);
    buttons->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(buttons);
    layout->addWidget(progressBar_);
    layout->addWidget(proposal_);
    layout->addWidget(scroll);

    connect(checkButton_, &QPushButton::clicked, this, &CheckPanel::onCheck);
    connect(cancelButton_, &QPushButton::clicked, this, &CheckPanel::onCancel);
    connect(results_, &CheckResultsView::repairRequested, this, &CheckPanel::onRepair);
    connect(results_, &CheckResultsView::installRequested, this, &CheckPanel::onInstall);
    connect(proposal_, &RepairProposal::applyRequested, this, &CheckPanel::onApplyRepair);
    connect(proposal_, &RepairProposal::discardRequested, this, &CheckPanel::onDiscardRepair);
}

// A job still running when the panel goes is cancelled by the host.
template <typename J>
J& CheckPanel::adopt(std::unique_ptr<J> job) {
    // The host takes ownership; the panel keeps just a guarded pointer, so that Cancel can reach
    // the job. There is one such pointer, so adopting a second job while one runs would put the
    // first out of Cancel's reach.
    J& adopted = app_.jobs.adopt(std::move(job), this);
    job_ = &adopted;
    return adopted;
}

// The comparison keeps a late finish of an earlier job from clearing the pointer to a newer one.
void CheckPanel::retire(services::Job& job) {
    if (job_ == &job) {
        job_ = nullptr;
    }
}

// Leaves the busy state alone: that ends in the job's finish handler, for a cancelled job too.
void CheckPanel::cancelWork() {
    if (job_ != nullptr) {
        job_->cancel();
    }
}

void CheckPanel::applyButtonStates(const ButtonStates& states) {
    checkButton_->setEnabled(states.check);
    cancelButton_->setEnabled(states.cancelCheck);
    results_->setActionsEnabled(states.cellActions);
}

// Without a report onRepair returns at once, so no repair can start from cells of the old
// notebook. The interpreter and the packages already agreed to are kept.
void CheckPanel::clearResults() {
    proposal_->withdraw();
    report_.reset();
    results_->clear();
}

bool CheckPanel::dropped() const {
    return app_.isClosing();
}

// The consent is stored in the configuration, so later checks skip the question. It is set in the
// callback alone: a dialog that is turned down starts nothing and is shown again next time.
void CheckPanel::onCheck() {
    if (app_.cfg.GetRunConsent()) {
        startCheck();
        return;
    }
    askFirst(app_.window.get(), "runConsentDialog", qT("dialog.title.runConsent"),
             qT("dialog.runConsent"), this, [this] {
                 app_.cfg.SetRunConsent(true);
                 startCheck();
             });
}

// Also the way back in after an applied repair or an install. These skip the consent question,
// because both need an earlier check. The panel must not be busy by the time the Python is found,
// or the check is silently left out.
void CheckPanel::startCheck() {
    if (app_.pythons.isSearching() || !app_.pythons.isKnown()) {
        setStatus(qT("status.findingPython"));
    }
    withUsablePython(app_, this, [this](const check::FoundPython& python) {
        if (!busy_) {  // a click while the Pythons were sought waits for the first
            runCheck(python.candidate.interpreter);
        }
    });
}

void CheckPanel::runCheck(const std::string& python) {
    python_ = python;
    proposal_->withdraw();  // its cell may run differently now
    const auto settings = app_.cfg.GetProviderConfig(app_.cfg.GetCurrentProvider());
    check::CheckRequest request;
    request.python = python_;
    request.notebook = app_.generator->GetNotebook();
    // Missing provider settings do not stop a check: the key is then simply absent from the
    // request.
    request.apiKey = settings ? std::optional(settings->APIKey) : std::nullopt;
    request.memoryLimitMiB = app_.cfg.Check.MemoryLimitMiB;
    report_.reset();
    // Has to come before the request is moved into the job below.
    results_->reset(request.notebook);
    // With both ends at zero Qt draws a moving busy bar; the first onProgress gives it the real
    // range.
    progressBar_->setRange(0, 0);  // until the kernel is up
    progressBar_->show();
    setBusy(true);
    setStatus(qT("status.checkStarting"));
    auto& job = adopt(std::make_unique<services::CheckJob>(std::move(request)));
    // The connections are made before start(), so that no early signal is lost.
    connect(&job, &services::Job::progressed, this,
            [this](int done, int total) { onProgress(done, total); });
    connect(&job, &services::CheckJob::cellChecked, this,
            [this](const std::shared_ptr<const check::CellResult>& cell) {
                if (!dropped()) {
                    results_->showResult(*cell);
                }
            });
    connect(&job, &services::Job::finished, this, [this, &job] { onCheckFinished(job); });
    job.start();
}

// The flag is set and announced before the job is told. If the job finished inside cancel(),
// setBusy(false) would clear the flag; in the opposite order it would be set afterwards and stay
// set on an idle panel.
void CheckPanel::onCancel() {
    cancelling_ = true;
    emit activityChanged();
    cancelWork();
}

void CheckPanel::onProgress(int done, int total) {
    if (dropped()) {
        return;
    }
    progressBar_->setRange(0, total);
    progressBar_->setValue(done);
    // The status names the cell now running, one past those done: with 2 of 5 done it says 3 of 5.
    // At 5 of 5 there is no next cell, so the text stays until the finish handler replaces it.
    if (done < total) {
        setStatus(qTf("status.checking", done + 1, total));
    }
}

void CheckPanel::onCheckFinished(services::CheckJob& job) {
    retire(job);
    if (dropped()) {
        return;
    }
    setBusy(false);
    if (!job.hasValue()) {
        setStatus(qT("error.checkFailed"));
        showError(app_.window.get(),
                  qT("error.checkFailed") + QStringLiteral(": ") + toQ(job.failure()->text()));
        return;
    }
    // No report is stored here, and runCheck cleared the last one, so repairs stay unavailable
    // until a check delivers cells.
    if (!job.value().missingModules.empty()) {
        onUnavailable(job.value().missingModules);
        return;
    }
    // A cancelled check keeps the cells it ran.
    report_ = std::make_shared<const check::CheckReport>(job.value().report);
    // notebookToChange() first finishes versions still being written, which read this notebook on
    // another thread. The results are in the notebook before checked() is emitted, so its
    // receivers find them there.
    check::applyCheck(app_.notebookToChange(), *report_);
    reportOutcome(*report_);
}

// Just a finished run gets as far as checked(); a cancelled, timed out or failed one returns
// early, since its cells say nothing about the whole notebook.
void CheckPanel::reportOutcome(const check::CheckReport& report) {
    const int failed = static_cast<int>(report.count(check::CellState::Failed));
    const int ran = static_cast<int>(report.count(check::CellState::Ran));
    switch (report.outcome) {
    case check::Outcome::Cancelled:
        setStatus(qT("status.checkCancelled"));
        return;
    case check::Outcome::TimedOut:
        setStatus(qT("status.checkTimedOut"));
        return;
    case check::Outcome::Failed:
        setStatus(qT("error.checkFailed"));
        showError(app_.window.get(),
                  qT("error.checkFailed") + QStringLiteral(": ") + toQ(report.failure));
        return;
    case check::Outcome::Finished:
        break;
    }
    // Cells that neither ran nor failed are left out of the total: 2 failed and 6 ran gives 2 of
    // 8.
    setStatus(failed == 0 ? qT("status.checkPassed")
                          : qTf("status.checkFoundFailures", failed, failed + ran));
    emit checked(failed == 0);
}

void CheckPanel::onUnavailable(const std::vector<std::string>& modules) {
    std::string names;
    for (const std::string& name : modules) {
        names += (names.empty() ? "" : " ") + name;
    }
    setStatus(qT("error.checkFailed"));
    showError(app_.window.get(), qTf("error.checkModulesMissing", python_, names, python_, names));
}

// All refusals come before setBusy(true), so that a repair that cannot start leaves the panel
// idle. A missing report or an index past its cells is ignored without a message.
void CheckPanel::onRepair(std::size_t cellIndex) {
    const std::string provider = app_.cfg.GetCurrentProvider();
    const auto settings = app_.cfg.GetProviderConfig(provider);
    if (!report_ || cellIndex >= report_->cells.size()) {
        return;
    }
    if (!settings) {
        showError(app_.window.get(),
                  qT(provider.empty() ? "error.configureProvider" : "error.providerNotFound"));
        return;
    }
    if (const QString refusal = app_.keys.refusal(provider); !refusal.isEmpty()) {
        showError(app_.window.get(), refusal);
        return;
    }
    // Kept for the finish handler, which needs to know the cell the proposed code belongs to. The
    // index counts from zero, the status text from one.
    repairing_ = cellIndex;
    setBusy(true);
    setStatus(qTf("status.repairing", static_cast<int>(cellIndex + 1)));
    auto& job = adopt(std::make_unique<services::RepairJob>(
        check::RepairRequest{provider, *settings, app_.generator->GetNotebook(),
                             report_->cells[cellIndex], app_.cfg.GetLanguage()}));
    // Queued: the outcome's dialogs wait until the network's signals are done.
    connect(
        &job, &services::Job::finished, this, [this, &job] { onRepairFinished(job); },
        Qt::QueuedConnection);
    job.start();
}

void CheckPanel::onRepairFinished(services::RepairJob& job) {
    retire(job);
    if (dropped()) {
        return;
    }
    setBusy(false);
    // Asked before the failure, so that a cancelled repair is not shown as an error. A job with
    // neither failure nor value gets its own message, that no code came back.
    if (job.wasCancelled()) {
        setStatus(qT("status.checkCancelled"));
        return;
    }
    const auto& failure = job.failure();
    if (failure || !job.value()) {
        setStatus(qT("error.repairFailed"));
        showError(app_.window.get(),
                  failure ? qT("error.repairFailed") + QStringLiteral(": ") + toQ(failure->text())
                          : qT("error.repairNoCode"));
        return;
    }
    // A cell's source is stored in pieces, which are joined unchanged for the comparison. An index
    // past the notebook's cells gives an empty text instead of an invalid access.
    std::string current;
    const auto& cells = app_.generator->GetNotebook().Cells;
    for (const std::string& piece :
         repairing_ < cells.size() ? cells[repairing_].Source : std::vector<std::string>{}) {
        current += piece;
    }
    proposal_->propose(repairing_, current, *job.value());
    setStatus(qTf("status.repairProposed", static_cast<int>(repairing_ + 1)));
}

void CheckPanel::onApplyRepair() {
    // The index and the code are read from the proposal, so this must come before it is withdrawn.
    app_.notebookToChange().ReplaceCellSource(proposal_->cellIndex(), proposal_->proposed());
    proposal_->withdraw();
    emit notebookChanged();
    startCheck();
}

void CheckPanel::onDiscardRepair() {
    proposal_->withdraw();
    setStatus(qT("status.repairDiscarded"));
}

// The package goes to the interpreter of the last check, the one the cells ran with. Before a
// first check there is none, and the request is ignored.
void CheckPanel::onInstall(const QString& package) {
    if (python_.empty()) {
        return;
    }
    if (allowedPackages_.contains(package)) {
        startInstall(package);
        return;
    }
    // pip fetches the project from the index and its code runs here: the
    // user sees the project's own name first, once per project and session.
    askFirst(app_.window.get(), "installConsentDialog", qT("dialog.title.installConsent"),
             qTf("dialog.installConsent", fromQ(package), python_), this, [this, package] {
                 allowedPackages_.insert(package);
                 startInstall(package);
             });
}

void CheckPanel::startInstall(const QString& package) {
    installing_ = package;
    setBusy(true);
    // The second value is empty because pip has not written a line yet.
    setStatus(qTf("status.installing", markdownLiteral(fromQ(package)), std::string()));
    auto& job = adopt(std::make_unique<services::InstallJob>(python_, fromQ(package)));
    connect(&job, &services::Job::progressed, this, [this](int, int, const QString& line) {
        if (!dropped()) {
            // pip's words, as it wrote them: never read as Markdown.
            setStatus(qTf("status.installing", markdownLiteral(fromQ(installing_)),
                          markdownLiteral(fromQ(line))));
        }
    });
    connect(&job, &services::Job::finished, this, [this, &job] { onInstallFinished(job); });
    job.start();
}

void CheckPanel::onInstallFinished(services::Job& job) {
    retire(job);
    if (dropped()) {
        return;
    }
    // Must precede startCheck() below, whose callback does nothing while the panel is busy.
    setBusy(false);
    if (job.wasCancelled()) {
        setStatus(qT("status.checkCancelled"));
        return;
    }
    if (job.failure()) {
        setStatus(qT("error.installFailed"));
        showError(app_.window.get(),
                  qT("error.installFailed") + QStringLiteral(": ") + toQ(job.failure()->text()));
        return;
    }
    startCheck();
}

// Clears the cancel flag at both ends of a job, so that it never carries over to the next. The bar
// is hidden here but shown by runCheck alone, as repairs and installs have no count to show. The
// signal comes last, because its receivers may read the flags.
void CheckPanel::setBusy(bool busy) {
    busy_ = busy;
    cancelling_ = false;
    if (!busy) {
        progressBar_->hide();
    }
    proposal_->setEnabled(!busy);
    emit activityChanged();
}

// The prefix makes the line a Markdown quote, so callers must escape text that is not meant as
// Markdown.
void CheckPanel::setStatus(const QString& text) {
    emit statusChanged(QStringLiteral("> ") + text);
}

}  // namespace velnarod::gui
