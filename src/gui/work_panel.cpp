/*
 * Builds the workbench and takes a generation from the click to its outcome. requestFor() checks
 * the settings, launch() puts the current summary aside in before_, and startGeneration() wires
 * the job's signals to the slots that update the status line and the summary. Success, failure and
 * cancelling all end in finishGeneration(). refreshButtons() derives the buttons from generation_,
 * hasNotebook_, the check panel and the history, so it has to run after any of these changes.
 */
#include "work_panel.h"

#include "ai/error_advice.h"
#include "app.h"
#include "button_states.h"
#include "check_panel.h"
#include "dialogs.h"
#include "export_preview.h"
#include "follow_up_bar.h"
#include "generation/notebook_summary.h"
#include "markdown_label.h"
#include "memory_policy.h"
#include "multi_line_entry.h"
#include "panel_layout.h"
#include "reasoning_view.h"
#include "summary_entry.h"
#include "text.h"

#include <chrono>

#include <QDateTime>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

namespace velnarod::gui {

WorkPanel::WorkPanel(App& app, QWidget* parent) : QWidget(parent), app_(app) {
    setObjectName(QStringLiteral("workPanel"));
    // The order matters: layOut() places the widgets that createWidgets() made, and
    // refreshButtons() asks checkPanel_ for its state.
    createWidgets();
    layOut();
    refreshButtons();
}

// Most widgets are made without a parent here; the layouts built in layOut() hand them to one. The
// timer belongs to no layout and therefore gets the panel as its parent at once.
void WorkPanel::createWidgets() {
    projectNameEntry_ = new QLineEdit;
    projectNameEntry_->setObjectName(QStringLiteral("projectNameEntry"));
    projectNameEntry_->setPlaceholderText(qT("placeholder.projectName"));

    taskDescriptionEntry_ = new MultiLineEntry(8);
    taskDescriptionEntry_->setObjectName(QStringLiteral("taskDescriptionEntry"));
    taskDescriptionEntry_->setPlaceholderText(qT("placeholder.taskDesc"));
    taskDescriptionEntry_->setAccessibleName(qT("form.taskDescription"));

    previewEntry_ = new SummaryEntry;
    previewEntry_->setObjectName(QStringLiteral("previewEntry"));
    previewEntry_->setAccessibleName(qT("preview.title"));
    // The user cannot type here. SummaryEntry::grow() relies on that: it finds the part to replace
    // by counting back from the end of the text.
    previewEntry_->setEnabled(false);

    statusText_ = new MarkdownLabel(statusMarkdown("status.ready"));
    statusText_->setObjectName(QStringLiteral("statusText"));
    progressBar_ = new QProgressBar;
    progressBar_->setObjectName(QStringLiteral("generationProgressBar"));
    progressBar_->setRange(0, 0);  // indeterminate: a reply's length is unknown
    progressBar_->setTextVisible(false);
    progressBar_->setAccessibleName(qT("status.connecting"));
    progressBar_->hide();
    reasoningView_ = new ReasoningView;

    generateButton_ = makeButton("button.generate", "generateButton");
    generateButton_->setDefault(true);  // the primary action, drawn emphasised
    exportButton_ = makeButton("button.export", "exportButton", false);
    previewButton_ = makeButton("button.preview", "previewButton", false);
    cancelButton_ = makeButton("button.cancel", "cancelButton");
    cancelButton_->hide();

    statusTimer_ = new QTimer(this);
    // Ticks once a second, so that the elapsed time in the status moves on even while no data
    // arrives.
    statusTimer_->setInterval(1000);

    checkPanel_ = new CheckPanel(app_);
    // The check panel writes to the same status line as a generation does.
    connect(checkPanel_, &CheckPanel::statusChanged, statusText_, &MarkdownLabel::setMarkdown);
    connect(checkPanel_, &CheckPanel::activityChanged, this, &WorkPanel::refreshButtons);
    // The check panel has changed the notebook itself, so the summary is rebuilt as a whole and
    // the new state is kept under the project's name, or under the default name when the entry is
    // empty.
    connect(checkPanel_, &CheckPanel::notebookChanged, this, [this] {
        showSummary();
        const QString project = projectNameEntry_->text();
        app_.keepRepair(fromQ(project.isEmpty() ? qT("project.defaultName") : project));
    });
    connect(checkPanel_, &CheckPanel::checked, this, [this](bool passed) {
        app_.recordCheck(passed ? history::CheckState::Passed : history::CheckState::Failed);
    });

    followUpBar_ = new FollowUpBar;
    connect(followUpBar_, &FollowUpBar::followUpRequested, this, &WorkPanel::onFollowUp);
    connect(followUpBar_, &FollowUpBar::undoRequested, &app_, &App::undo);
    // Whether Undo is possible depends on the history, which can change without any generation or
    // check.
    connect(&app_, &App::historyChanged, this, &WorkPanel::refreshButtons);

    connect(&app_, &App::notebookOpened, this, &WorkPanel::onNotebookOpened);
    connect(generateButton_, &QPushButton::clicked, this, &WorkPanel::onGenerate);
    connect(cancelButton_, &QPushButton::clicked, this, &WorkPanel::onCancel);
    connect(statusTimer_, &QTimer::timeout, this, &WorkPanel::showWritingStatus);
    connect(exportButton_, &QPushButton::clicked, this,
            [this] { exportNotebook(app_, projectNameEntry_->text()); });
    connect(previewButton_, &QPushButton::clicked, this, [this] { previewNotebook(app_); });
}

QWidget* WorkPanel::createInputCard() {
    auto* form = new QFormLayout;
    auto* nameLabel = new QLabel(qT("form.projectName"));
    // The buddy ties the label to its entry, for the keyboard and for screen readers.
    nameLabel->setBuddy(projectNameEntry_);
    form->addRow(nameLabel, projectNameEntry_);

    auto* heading = new MarkdownLabel(QStringLiteral("### ") + qT("form.taskDescription"));
    heading->setObjectName(QStringLiteral("taskHeadingText"));
    heading->setBuddy(taskDescriptionEntry_);

    auto* content = new QVBoxLayout;
    content->addLayout(form);
    // One inset around the heading and the entry it names: they belong
    // together, and a laptop screen has no height for two.
    auto* task = new QWidget;
    auto* taskLayout = new QVBoxLayout(task);
    taskLayout->setContentsMargins(0, 0, 0, 0);
    taskLayout->addWidget(heading);
    taskLayout->addWidget(taskDescriptionEntry_);
    content->addWidget(inset(task));
    return makeCard(qT("section.input"), content);
}

QWidget* WorkPanel::createActionsCard() {
    // One row: generate (and cancel while a generation runs) at the left
    // edge, the change asked of the notebook and Undo in the middle, export
    // and preview at the right, so that the row keeps its height whatever is
    // shown and the workbench fits a laptop screen.
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(generateButton_);
    buttons->addWidget(cancelButton_);
    buttons->addWidget(followUpBar_, 1);
    buttons->addWidget(exportButton_);
    buttons->addWidget(previewButton_);

    auto* content = new QVBoxLayout;
    content->addLayout(buttons);
    content->addWidget(inset(statusText_));
    content->addWidget(progressBar_);
    content->addWidget(reasoningView_);
    return makeCard(qT("section.actions"), content);
}

QWidget* WorkPanel::createPreviewCard() {
    auto* content = new QVBoxLayout;
    content->addWidget(previewEntry_);
    return makeCard(qT("preview.title"), content);
}

QWidget* WorkPanel::createCheckCard() {
    auto* content = new QVBoxLayout;
    content->addWidget(checkPanel_);
    return makeCard(qT("check.title"), content);
}

QSplitter* WorkPanel::createResultsSplitter() {
    // Side by side, the summary and the check results share the window's
    // width instead of stacking up a height that a laptop screen lacks; the
    // user moves the line between them, and it stays put while the program
    // runs, across rebuilds of the window's content.
    auto* splitter = new QSplitter(Qt::Horizontal);
    splitter->setObjectName(QStringLiteral("resultsSplitter"));
    splitter->setChildrenCollapsible(false);
    splitter->addWidget(createPreviewCard());
    splitter->addWidget(createCheckCard());
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 1);
    splitter->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    // Restored once both cards are in, because the saved sizes apply to the widgets present. With
    // no saved state the equal stretch factors decide.
    if (!app_.resultsSplit.isEmpty()) {
        splitter->restoreState(app_.resultsSplit);
    }
    // Saved at each move into App, because the splitter itself goes away when the window's content
    // is rebuilt.
    connect(splitter, &QSplitter::splitterMoved, this,
            [this, splitter] { app_.resultsSplit = splitter->saveState(); });
    return splitter;
}

void WorkPanel::layOut() {
    auto* upper = new QVBoxLayout;
    upper->addWidget(createInputCard());
    upper->addWidget(makeSeparator());
    upper->addWidget(createActionsCard());

    // Top and bottom regions at their minimum heights; the free height lies
    // between them.
    auto* border = new QVBoxLayout(this);
    border->setContentsMargins(0, 0, 0, 0);
    border->addLayout(upper);
    border->addStretch(1);
    border->addWidget(createResultsSplitter());

    // Each call puts its second widget right after its first, so the pairs must stay in this order
    // to form one chain. The cancel button is passed over while it is hidden.
    setTabOrder(projectNameEntry_, taskDescriptionEntry_);
    setTabOrder(taskDescriptionEntry_, generateButton_);
    setTabOrder(generateButton_, cancelButton_);
    setTabOrder(cancelButton_, exportButton_);
    setTabOrder(exportButton_, previewButton_);
}

void WorkPanel::onGenerate() {
    const QString task = taskDescriptionEntry_->toPlainText();
    if (task.isEmpty()) {
        showError(app_.window.get(), qT("error.enterTaskDesc"));
        return;
    }
    // requestFor() deals with a refusal itself, so an empty result needs no further message here.
    if (auto request = requestFor(fromQ(task))) {
        launch(std::move(*request));
    }
}

void WorkPanel::onFollowUp(const QString& instruction) {
    if (instruction.isEmpty()) {
        showError(app_.window.get(), qT("error.enterFollowUp"));
        return;
    }
    // The change is asked of the project's own task, whatever the entry
    // holds since.
    const services::KeptVersion* shown = app_.shownVersion();
    // If the shown version was made from "plot sales" and the entry now reads "plot costs", the
    // request still says "plot sales". The entry counts when no version is shown or when that
    // version carries no task.
    std::string task = shown != nullptr && !shown->version.task.empty()
                           ? shown->version.task
                           : fromQ(taskDescriptionEntry_->toPlainText());
    auto request = requestFor(std::move(task));
    if (!request) {
        return;
    }
    // The cells come from the notebook on show. It is still in app_.generator at this point,
    // because a generation replaces it only once it has succeeded.
    request->followUp = generation::FollowUp{
        fromQ(instruction), generation::followUpCells(app_.generator->GetNotebook())};
    launch(std::move(*request));
}

// Each check needs what the one before it found: the provider's name, then its settings, then its
// key, then the request as a whole. Nothing in the panel has changed by then, so a refusal leaves
// the summary and hasNotebook_ as they were.
std::optional<generation::GenerationRequest> WorkPanel::requestFor(std::string task) {
    QString projectName = projectNameEntry_->text();
    if (projectName.isEmpty()) {
        projectName = qT("project.defaultName");
    }
    const std::string provider = app_.cfg.GetCurrentProvider();
    if (provider.empty()) {
        showError(app_.window.get(), qT("error.configureProvider"));
        return std::nullopt;
    }
    auto settings = app_.cfg.GetProviderConfig(provider);
    if (!settings) {
        showError(app_.window.get(), qT("error.providerNotFound"));
        return std::nullopt;
    }
    // Never a request without the key that the secret store still holds.
    if (const QString refusal = app_.keys.refusal(provider); !refusal.isEmpty()) {
        showError(app_.window.get(), refusal);
        return std::nullopt;
    }
    // The last field is the follow-up; it stays empty for a plain generation and is filled in by
    // onFollowUp().
    generation::GenerationRequest request{
        provider,    *settings, std::move(task), fromQ(projectName), app_.cfg.GetLanguage(),
        std::nullopt};
    if (!generation::checkRequest(request)) {
        app_.refuseProviderSettings();
        return std::nullopt;
    }
    return request;
}

void WorkPanel::launch(generation::GenerationRequest request) {
    // Taken first, because the lines below clear both the flag and the text. restoreBefore()
    // brings them back after a cancel or a failed follow-up.
    before_ = {hasNotebook_, previewEntry_->toPlainText()};
    hasNotebook_ = false;
    statusText_->setMarkdown(statusMarkdown("status.connecting"));
    progressBar_->show();
    previewEntry_->startGrowing();
    startGeneration(app_.newGeneration(std::move(request)));
}

void WorkPanel::startGeneration(services::GenerationJob& job) {
    generation_ = &job;
    connect(&job, &services::GenerationJob::replyProgressed, this,
            &WorkPanel::onGenerationProgressed);
    connect(&job, &services::GenerationJob::reasoningProgressed, this,
            &WorkPanel::onReasoningProgressed);
    connect(&job, &services::GenerationJob::retryWaiting, this, &WorkPanel::onRetryWaiting);
    // Queued: the outcome's dialogs wait until the network's signals are done.
    connect(&job, &services::GenerationJob::finished, this, &WorkPanel::onGenerationFinished,
            Qt::QueuedConnection);
    // Both are reset so that showWritingStatus() leaves the connecting message alone until this
    // job has delivered something; values from an earlier run would show a writing status at once.
    receiving_ = false;
    thoughtBytes_ = 0;
    reasoningView_->clear();
    // The time shown counts from here, so it includes connecting and any waits between retries.
    sinceClick_.start();
    statusTimer_->start();
    refreshButtons();
    // Started last, so that a signal sent straight away finds the connections made and the
    // counters reset.
    job.start();
}

void WorkPanel::onGenerationProgressed(int cells, qulonglong textBytes, const QString& newItems) {
    receiving_ = true;
    liveCells_ = cells;
    liveBytes_ = textBytes;
    showWritingStatus();
    // A reply also grows inside a cell. With 3 cells shown, a report of 3 cells and more bytes
    // changes just the status; a report of 4 appends newItems to the summary.
    if (static_cast<std::size_t>(cells) != previewEntry_->cellsShown()) {
        previewEntry_->grow(static_cast<std::size_t>(cells), newItems);
    }
}

void WorkPanel::onReasoningProgressed(qulonglong reasoningBytes, const QString& more) {
    thoughtBytes_ = reasoningBytes;
    reasoningView_->append(more);
    showWritingStatus();
}

void WorkPanel::onRetryWaiting(int seconds) {
    // While nothing has been received this message stays, because showWritingStatus() then writes
    // nothing on the timer's ticks.
    statusText_->setMarkdown(QStringLiteral("> ") + qTf("status.retryWaiting", seconds));
}

void WorkPanel::showWritingStatus() {
    // Whole seconds, rounded down: 2999 ms counts as 2.
    const auto elapsed = std::chrono::seconds(sinceClick_.elapsed() / 1000);
    // Reply text takes precedence over reasoning, so once the reply has begun, further reasoning
    // does not turn the status back to thinking.
    if (receiving_) {
        statusText_->setMarkdown(QStringLiteral("> ") +
                                 toQ(generation::writingStatus(liveCells_, liveBytes_, elapsed)));
    } else if (thoughtBytes_ > 0) {
        statusText_->setMarkdown(QStringLiteral("> ") +
                                 toQ(generation::thinkingStatus(thoughtBytes_, elapsed)));
    }
    // else still connecting
}

void WorkPanel::onCancel() {
    if (!generation_) {
        return;
    }
    // Nothing the job reports from here on is wanted.
    generation_->disconnect(this);
    generation_->cancel();
    generation_ = nullptr;
    // Before finishGeneration(), whose refreshButtons() must already see the restored
    // hasNotebook_.
    restoreBefore();
    finishGeneration("status.cancelled");
}

// The text and the flag are enough: a generation that did not succeed has left the notebook in
// app_.generator untouched.
void WorkPanel::restoreBefore() {
    previewEntry_->showText(before_.summary);
    hasNotebook_ = before_.hasNotebook;
}

void WorkPanel::onGenerationFinished() {
    const services::GenerationJob* job = generation_;
    // The signal is queued, so one sent just before a cancel can still arrive after it. Then
    // generation_ is null, or it points to a newer job that is not done yet, and the late signal
    // must be ignored.
    if (job == nullptr || !job->isDone() || app_.isClosing()) {
        return;
    }
    if (job->failure()) {
        onGenerationFailed(*job->failure(), job->request().followUp.has_value());
    } else {
        onGenerationSucceeded(job->value());
    }
}

void WorkPanel::onGenerationFailed(const Error& error, bool followUp) {
    QString message = qT("status.failed") + QStringLiteral(": ") + toQ(error.text());
    const QString advice = toQ(ai::adviceText(error));
    if (!advice.isEmpty()) {
        message += QStringLiteral("\n\n") + advice;
    }
    showError(app_.window.get(), message);
    // After a plain generation hasNotebook_ stays false, as launch() set it, so the older notebook
    // is not offered again beside an empty summary.
    if (followUp) {
        restoreBefore();  // the notebook it was asked of is still there, unchanged
    } else {
        previewEntry_->showText(QString());  // what arrived before the failure is no notebook
    }
    finishGeneration("status.failed");
}

void WorkPanel::onGenerationSucceeded(const generation::GeneratedNotebook& generated) {
    const bool cutOff = generated.cutOff;
    // Called while app_.generator still holds the old notebook; the next line puts the new one in
    // its place.
    services::releaseOnWorker(app_.generator);  // a large one takes frames to free
    app_.generator = generated.generator;
    // The results belong to the notebook just replaced.
    checkPanel_->clearResults();
    // The summary shown so far lists the notebook's first cells: only the
    // rest is added.
    const notebook::Notebook& notebook = app_.generator->GetNotebook();
    // If 7 cells were shown while the reply arrived and the notebook has 9, the items of the last
    // two are appended, and the count line and the end are rewritten for 9. If none were shown,
    // all items are added.
    previewEntry_->grow(notebook.Cells.size(),
                        toQ(generation::summaryItems(notebook, previewEntry_->cellsShown())),
                        cutOff);
    // Set before finishGeneration(), so that the buttons it refreshes take the new notebook into
    // account.
    hasNotebook_ = true;
    finishGeneration("status.complete");
    keepGenerated();
    // The panel clears the instruction only after success, so that after a failure or a cancel the
    // user need not type it again. The job is asked for through App, because finishGeneration()
    // has already cleared generation_.
    if (const auto* job = app_.currentGeneration(); job != nullptr && job->request().followUp) {
        followUpBar_->clear();
    }
    QString message = qT("success.generated");
    if (cutOff) {
        message += QStringLiteral("\n\n") + qT("success.cutOff");
    }
    // Not every reply comes with token counts; without them the plain completion status stays.
    // This has to follow finishGeneration(), which writes that status and would overwrite the
    // counts.
    if (const auto& usage = generated.usage) {
        statusText_->setMarkdown(QStringLiteral("> ") +
                                 qTf("status.completeTokens", usage->prompt, usage->answer));
        message += QStringLiteral("\n\n") + qTf("success.tokens", usage->prompt, usage->answer);
    }
    showInformation(app_.window.get(), qT("dialog.title.success"), message);
}

void WorkPanel::keepGenerated() {
    const services::GenerationJob* job = app_.currentGeneration();
    if (job == nullptr) {
        return;
    }
    const generation::GenerationRequest& request = job->request();
    // UTC, so that the stamp does not depend on the machine's time zone.
    const std::string now = QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toStdString();
    app_.keepNotebook(request.projectName,
                      generation::generatedVersion(request, app_.generator->GetNotebook(), now));
}

void WorkPanel::showSummary() {
    // Showing a whole text ends the growing mode, so cellsShown() is 0 afterwards and a later
    // grow() starts from an empty box.
    previewEntry_->showText(toQ(generation::buildSummary(app_.generator->GetNotebook())));
}

void WorkPanel::onNotebookOpened(const QString& project) {
    projectNameEntry_->setText(project);
    checkPanel_->clearResults();
    // Reads app_.generator, so the opened notebook must be in there before the signal is sent.
    showSummary();
    hasNotebook_ = true;
    refreshButtons();
}

void WorkPanel::refreshButtons() {
    const ButtonStates states =
        buttonStates({generation_ != nullptr, checkPanel_->isBusy(), checkPanel_->isCancelling(),
                      hasNotebook_, app_.canUndo()});
    generateButton_->setEnabled(states.generate);
    cancelButton_->setVisible(states.cancelGeneration);
    exportButton_->setEnabled(states.exportNotebook);
    previewButton_->setEnabled(states.preview);
    checkPanel_->applyButtonStates(states);
    followUpBar_->applyButtonStates(states);
}

void WorkPanel::finishGeneration(const char* statusKey) {
    // Cleared before refreshButtons(), which takes a set pointer for a running generation.
    generation_ = nullptr;
    // A timer left running would replace the final status at its next tick, because receiving_ and
    // thoughtBytes_ keep their values until the next start.
    statusTimer_->stop();
    refreshButtons();
    statusText_->setMarkdown(statusMarkdown(statusKey));
    progressBar_->hide();
    reasoningView_->clear();
}

}  // namespace velnarod::gui
