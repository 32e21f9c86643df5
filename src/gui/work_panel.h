#pragma once

#include "generation_job.h"

#include <memory>
#include <optional>
#include <string>

#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <QWidget>

class QLineEdit;
class QProgressBar;
class QPushButton;
class QSplitter;
class QTimer;

namespace velnarod::gui {

class App;
class CheckPanel;
class FollowUpBar;
class MarkdownLabel;
class MultiLineEntry;
class ReasoningView;
class SummaryEntry;

// The workbench tab: project name and task in, generate, the status line,
// the summary of the generated notebook with the changes asked of it, export
// and preview.
class WorkPanel : public QWidget {
    Q_OBJECT

public:
    explicit WorkPanel(App& app, QWidget* parent = nullptr);

private:
    void createWidgets();
    void layOut();
    QWidget* createInputCard();
    QWidget* createActionsCard();
    QWidget* createPreviewCard();
    QWidget* createCheckCard();
    QSplitter* createResultsSplitter();

    void onGenerate();
    void onFollowUp(const QString& instruction);
    // The request of a generation of `task` with the current provider's
    // settings, or nothing after saying why there is none.
    std::optional<generation::GenerationRequest> requestFor(std::string task);
    void launch(generation::GenerationRequest request);
    void startGeneration(services::GenerationJob& job);
    void onGenerationProgressed(int cells, qulonglong textBytes, const QString& newItems);
    void onReasoningProgressed(qulonglong reasoningBytes, const QString& more);
    void onRetryWaiting(int seconds);
    void showWritingStatus();
    void onCancel();
    void onGenerationFinished();
    void onGenerationFailed(const Error& error, bool followUp);
    void restoreBefore();
    void onGenerationSucceeded(const generation::GeneratedNotebook& generated);
    // Every button's state, from buttonStates: after any change of what runs
    // or of the notebook shown.
    void refreshButtons();
    void keepGenerated();
    void showSummary();
    void onNotebookOpened(const QString& project);
    void finishGeneration(const char* statusKey);

    // What a cancelled generation gives back: the workbench as it was before
    // the click.
    struct Before {
        bool hasNotebook = false;
        QString summary;
    };

    App& app_;
    QLineEdit* projectNameEntry_ = nullptr;
    MultiLineEntry* taskDescriptionEntry_ = nullptr;
    SummaryEntry* previewEntry_ = nullptr;
    MarkdownLabel* statusText_ = nullptr;
    QProgressBar* progressBar_ = nullptr;     // busy indicator while a generation runs
    ReasoningView* reasoningView_ = nullptr;  // the running generation's thoughts
    QPushButton* generateButton_ = nullptr;
    QPushButton* exportButton_ = nullptr;
    QPushButton* previewButton_ = nullptr;
    CheckPanel* checkPanel_ = nullptr;
    FollowUpBar* followUpBar_ = nullptr;
    QPushButton* cancelButton_ = nullptr;  // shown while a generation runs

    // The running generation, while its outcome is still wanted.
    QPointer<services::GenerationJob> generation_;
    Before before_;
    bool hasNotebook_ = false;       // the summary shows a generated notebook
    QTimer* statusTimer_ = nullptr;  // rewrites the status line every second
    QElapsedTimer sinceClick_;
    bool receiving_ = false;  // the reply's first piece has come
    int liveCells_ = 0;
    qulonglong liveBytes_ = 0;
    qulonglong thoughtBytes_ = 0;  // the model thinks before it writes
};

}  // namespace velnarod::gui
