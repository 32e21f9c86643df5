#pragma once

#include "generation_job.h"

#include <memory>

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
class MarkdownLabel;
class MultiLineEntry;

// The workbench tab: project name and task in, generate, the status line,
// the summary of the generated notebook, export and preview.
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
    void onCheckBusy(bool busy);

    void onGenerate();
    void startGeneration(services::GenerationJob& job);
    void onGenerationProgressed(int cells, qulonglong textBytes, const QString& summary);
    void showWritingStatus();
    void onCancel();
    void onGenerationFinished();
    void onGenerationFailed(const Error& error);
    void onGenerationSucceeded(const generation::GeneratedNotebook& generated);
    void setSummaryKeepingScroll(const QString& summary);
    bool extendSummary(const QString& summary);
    void setResultButtonsEnabled(bool enabled);
    void finishGeneration(const char* statusKey);

    // What a cancelled generation gives back: the workbench as it was before
    // the click.
    struct Before {
        bool exportEnabled = false;
        bool previewEnabled = false;
        QString summary;
    };

    App& app_;
    QLineEdit* projectNameEntry_ = nullptr;
    MultiLineEntry* taskDescriptionEntry_ = nullptr;
    MultiLineEntry* previewEntry_ = nullptr;
    MarkdownLabel* statusText_ = nullptr;
    QProgressBar* progressBar_ = nullptr;  // busy indicator while a generation runs
    QPushButton* generateButton_ = nullptr;
    QPushButton* exportButton_ = nullptr;
    QPushButton* previewButton_ = nullptr;
    CheckPanel* checkPanel_ = nullptr;
    QPushButton* cancelButton_ = nullptr;  // shown while a generation runs

    // The running generation, while its outcome is still wanted.
    QPointer<services::GenerationJob> generation_;
    Before before_;
    QTimer* statusTimer_ = nullptr;  // rewrites the status line every second
    QElapsedTimer sinceClick_;
    bool receiving_ = false;  // the reply's first piece has come
    int liveCells_ = 0;
    qulonglong liveBytes_ = 0;
};

}  // namespace velnarod::gui
