#include "work_panel.h"

#include "app.h"
#include "dialogs.h"
#include "export_preview.h"
#include "generation/notebook_summary.h"
#include "generation_worker.h"
#include "markdown_label.h"
#include "multi_line_entry.h"
#include "panel_layout.h"
#include "text.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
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

    generateButton_ = new QPushButton(qT("button.generate"));
    generateButton_->setObjectName(QStringLiteral("generateButton"));
    generateButton_->setDefault(true);  // the primary action, drawn emphasised
    exportButton_ = new QPushButton(qT("button.export"));
    exportButton_->setObjectName(QStringLiteral("exportButton"));
    exportButton_->setEnabled(false);
    previewButton_ = new QPushButton(qT("button.preview"));
    previewButton_->setObjectName(QStringLiteral("previewButton"));
    previewButton_->setEnabled(false);

    connect(generateButton_, &QPushButton::clicked, this, &WorkPanel::onGenerate);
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
    content->addWidget(inset(heading));
    content->addWidget(inset(taskDescriptionEntry_));
    return makeCard(qT("section.input"), content);
}

QWidget* WorkPanel::createActionsCard() {
    auto* left = new QVBoxLayout;
    left->addWidget(generateButton_);
    auto* right = new QVBoxLayout;
    right->addWidget(exportButton_);
    right->addWidget(previewButton_);
    auto* buttons = new QHBoxLayout;
    buttons->addLayout(left);
    buttons->addStretch(1);
    buttons->addLayout(right);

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
    border->addWidget(createPreviewCard());

    setTabOrder(projectNameEntry_, taskDescriptionEntry_);
    setTabOrder(taskDescriptionEntry_, generateButton_);
    setTabOrder(generateButton_, exportButton_);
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

    generateButton_->setEnabled(false);
    setResultButtonsEnabled(false);
    statusText_->setMarkdown(statusMarkdown("status.connecting"));
    progressBar_->show();
    previewEntry_->setPlainText(QString());

    GenerationWorker& worker = app_.newGeneration(std::move(request));
    connect(&worker, &GenerationWorker::failed, this, &WorkPanel::onGenerationFailed,
            Qt::QueuedConnection);
    connect(&worker, &GenerationWorker::succeeded, this, &WorkPanel::onGenerationSucceeded,
            Qt::QueuedConnection);
    worker.start();
}

void WorkPanel::onGenerationFailed(const QString& errorText) {
    if (app_.isClosing()) {
        return;
    }
    showError(app_.window.get(), qT("status.failed") + QStringLiteral(": ") + errorText);
    generateButton_->setEnabled(true);
    finishGeneration("status.failed");
}

void WorkPanel::onGenerationSucceeded(std::shared_ptr<notebook::Generator> generator) {
    if (app_.isClosing()) {
        return;
    }
    app_.generator = std::move(generator);
    previewEntry_->setPlainText(toQ(generation::buildSummary(app_.generator->GetNotebook())));
    generateButton_->setEnabled(true);
    setResultButtonsEnabled(true);
    finishGeneration("status.complete");
    showInformation(app_.window.get(), qT("dialog.title.success"), qT("success.generated"));
}

void WorkPanel::setResultButtonsEnabled(bool enabled) {
    exportButton_->setEnabled(enabled);
    previewButton_->setEnabled(enabled);
}

void WorkPanel::finishGeneration(const char* statusKey) {
    statusText_->setMarkdown(statusMarkdown(statusKey));
    progressBar_->hide();
}

}  // namespace velnarod::gui
