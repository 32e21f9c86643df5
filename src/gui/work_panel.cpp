#include "work_panel.h"

#include "ai/error_advice.h"
#include "app.h"
#include "check_panel.h"
#include "dialogs.h"
#include "export_preview.h"
#include "generation/notebook_summary.h"
#include "markdown_label.h"
#include "multi_line_entry.h"
#include "panel_layout.h"
#include "text.h"

#include <chrono>

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QTextCursor>
#include <QTimer>
#include <QVBoxLayout>

namespace velnarod::gui {

WorkPanel::WorkPanel(App& app, QWidget* parent) : QWidget(parent), app_(app) {
    setObjectName(QStringLiteral("workPanel"));
    createWidgets();
    layOut();
}

void WorkPanel::createWidgets() {
    projectNameEntry_ = new QLineEdit;
    projectNameEntry_->setObjectName(QStringLiteral("projectNameEntry"));
    projectNameEntry_->setPlaceholderText(qT("placeholder.projectName"));

    taskDescriptionEntry_ = new MultiLineEntry(8);
    taskDescriptionEntry_->setObjectName(QStringLiteral("taskDescriptionEntry"));
    taskDescriptionEntry_->setPlaceholderText(qT("placeholder.taskDesc"));
    taskDescriptionEntry_->setAccessibleName(qT("form.taskDescription"));

    previewEntry_ = new MultiLineEntry(10);
    previewEntry_->setObjectName(QStringLiteral("previewEntry"));
    previewEntry_->setAccessibleName(qT("preview.title"));
    previewEntry_->setEnabled(false);

    statusText_ = new MarkdownLabel(statusMarkdown("status.ready"));
    statusText_->setObjectName(QStringLiteral("statusText"));
    progressBar_ = new QProgressBar;
    progressBar_->setObjectName(QStringLiteral("generationProgressBar"));
    progressBar_->setRange(0, 0);  // indeterminate: a reply's length is unknown
    progressBar_->setTextVisible(false);
    progressBar_->setAccessibleName(qT("status.connecting"));
    progressBar_->hide();

    generateButton_ = makeButton("button.generate", "generateButton");
    generateButton_->setDefault(true);  // the primary action, drawn emphasised
    exportButton_ = makeButton("button.export", "exportButton", false);
    previewButton_ = makeButton("button.preview", "previewButton", false);
    cancelButton_ = makeButton("button.cancel", "cancelButton");
    cancelButton_->hide();

    statusTimer_ = new QTimer(this);
    statusTimer_->setInterval(1000);

    checkPanel_ = new CheckPanel(app_);
    connect(checkPanel_, &CheckPanel::statusChanged, statusText_, &MarkdownLabel::setMarkdown);
    connect(checkPanel_, &CheckPanel::busyChanged, this, &WorkPanel::onCheckBusy);
    connect(checkPanel_, &CheckPanel::notebookChanged, this, [this] {
        previewEntry_->setPlainText(toQ(generation::buildSummary(app_.generator->GetNotebook())));
    });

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
    // edge, export and preview at the right, so that the row keeps its
    // height whatever is shown and the workbench fits a laptop screen.
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(generateButton_);
    buttons->addWidget(cancelButton_);
    buttons->addStretch(1);
    buttons->addWidget(exportButton_);
    buttons->addWidget(previewButton_);

    auto* content = new QVBoxLayout;
    content->addLayout(buttons);
    content->addWidget(inset(statusText_));
    content->addWidget(progressBar_);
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
    if (!app_.resultsSplit.isEmpty()) {
        splitter->restoreState(app_.resultsSplit);
    }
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
    QString projectName = projectNameEntry_->text();
    if (projectName.isEmpty()) {
        projectName = qT("project.defaultName");
    }
    const std::string provider = app_.cfg.GetCurrentProvider();
    if (provider.empty()) {
        showError(app_.window.get(), qT("error.configureProvider"));
        return;
    }
    auto settings = app_.cfg.GetProviderConfig(provider);
    if (!settings) {
        showError(app_.window.get(), qT("error.providerNotFound"));
        return;
    }
    generation::GenerationRequest request{provider, *settings, fromQ(task), fromQ(projectName),
                                          app_.cfg.GetLanguage()};
    if (!generation::checkRequest(request)) {
        app_.refuseProviderSettings();
        return;
    }

    before_ = {exportButton_->isEnabled(), previewButton_->isEnabled(),
               previewEntry_->toPlainText()};
    generateButton_->setEnabled(false);
    setResultButtonsEnabled(false);
    statusText_->setMarkdown(statusMarkdown("status.connecting"));
    progressBar_->show();
    previewEntry_->setPlainText(QString());
    startGeneration(app_.newGeneration(std::move(request)));
}

void WorkPanel::startGeneration(services::GenerationJob& job) {
    generation_ = &job;
    connect(&job, &services::GenerationJob::replyProgressed, this,
            &WorkPanel::onGenerationProgressed);
    // Queued: the outcome's dialogs wait until the network's signals are done.
    connect(&job, &services::GenerationJob::finished, this, &WorkPanel::onGenerationFinished,
            Qt::QueuedConnection);
    receiving_ = false;
    sinceClick_.start();
    cancelButton_->show();
    statusTimer_->start();
    job.start();
}

void WorkPanel::onGenerationProgressed(int cells, qulonglong textBytes, const QString& summary) {
    receiving_ = true;
    liveCells_ = cells;
    liveBytes_ = textBytes;
    showWritingStatus();
    if (!summary.isNull()) {
        setSummaryKeepingScroll(summary);
    }
}

void WorkPanel::showWritingStatus() {
    if (!receiving_) {
        return;  // still connecting
    }
    const auto elapsed = std::chrono::seconds(sinceClick_.elapsed() / 1000);
    statusText_->setMarkdown(QStringLiteral("> ") +
                             toQ(generation::writingStatus(liveCells_, liveBytes_, elapsed)));
}

void WorkPanel::onCancel() {
    if (!generation_) {
        return;
    }
    // Nothing the job reports from here on is wanted.
    generation_->disconnect(this);
    generation_->cancel();
    generation_ = nullptr;
    previewEntry_->setPlainText(before_.summary);
    generateButton_->setEnabled(true);
    exportButton_->setEnabled(before_.exportEnabled);
    previewButton_->setEnabled(before_.previewEnabled);
    finishGeneration("status.cancelled");
}

void WorkPanel::onGenerationFinished() {
    const services::GenerationJob* job = generation_;
    if (job == nullptr || !job->isDone() || app_.isClosing()) {
        return;
    }
    if (job->failure()) {
        onGenerationFailed(*job->failure());
    } else {
        onGenerationSucceeded(job->value());
    }
}

void WorkPanel::onGenerationFailed(const Error& error) {
    QString message = qT("status.failed") + QStringLiteral(": ") + toQ(error.text());
    const QString advice = toQ(ai::adviceText(error));
    if (!advice.isEmpty()) {
        message += QStringLiteral("\n\n") + advice;
    }
    showError(app_.window.get(), message);
    previewEntry_->setPlainText(QString());  // what arrived before the failure is no notebook
    generateButton_->setEnabled(true);
    finishGeneration("status.failed");
}

void WorkPanel::onGenerationSucceeded(const generation::GeneratedNotebook& generated) {
    const bool cutOff = generated.cutOff;
    app_.generator = generated.generator;
    checkPanel_->clearResults();
    setSummaryKeepingScroll(toQ(generation::buildSummary(app_.generator->GetNotebook(), cutOff)));
    generateButton_->setEnabled(true);
    setResultButtonsEnabled(true);
    finishGeneration("status.complete");
    QString message = qT("success.generated");
    if (cutOff) {
        message += QStringLiteral("\n\n") + qT("success.cutOff");
    }
    showInformation(app_.window.get(), qT("dialog.title.success"), message);
}

void WorkPanel::setSummaryKeepingScroll(const QString& summary) {
    if (extendSummary(summary)) {
        return;
    }
    QScrollBar* vertical = previewEntry_->verticalScrollBar();
    QScrollBar* horizontal = previewEntry_->horizontalScrollBar();
    const int top = vertical->value();
    const int left = horizontal->value();
    previewEntry_->setPlainText(summary);
    vertical->setValue(top);
    horizontal->setValue(left);
}

bool WorkPanel::extendSummary(const QString& summary) {
    // A summary that grew by whole cells differs from the one shown only in
    // its count line and its end: edit those two places instead of laying out
    // the whole text again, which is what stalls the window on a long reply.
    const QString shown = previewEntry_->toPlainText();
    const qsizetype shownHead = shown.indexOf(QLatin1Char('\n'));
    const qsizetype head = summary.indexOf(QLatin1Char('\n'));
    if (shownHead < 0 || head < 0 ||
        !QStringView(summary).sliced(head).startsWith(QStringView(shown).sliced(shownHead))) {
        return false;
    }
    QTextCursor cursor(previewEntry_->document());
    cursor.beginEditBlock();
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(summary.sliced(head + (shown.size() - shownHead)));
    cursor.movePosition(QTextCursor::Start);
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    cursor.insertText(summary.first(head));
    cursor.endEditBlock();
    return true;
}

void WorkPanel::setResultButtonsEnabled(bool enabled) {
    exportButton_->setEnabled(enabled);
    previewButton_->setEnabled(enabled);
    checkPanel_->setCheckEnabled(enabled);
}

// A check works on the current notebook and writes its results into it: no
// new generation may replace it meanwhile, and what is exported waits for them.
void WorkPanel::onCheckBusy(bool busy) {
    generateButton_->setEnabled(!busy);
    exportButton_->setEnabled(!busy);
    previewButton_->setEnabled(!busy);
}

void WorkPanel::finishGeneration(const char* statusKey) {
    generation_ = nullptr;
    statusTimer_->stop();
    cancelButton_->hide();
    statusText_->setMarkdown(statusMarkdown(statusKey));
    progressBar_->hide();
}

}  // namespace velnarod::gui
