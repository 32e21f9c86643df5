#pragma once

#include <memory>

#include <QWidget>

class QLineEdit;
class QProgressBar;
class QPushButton;

namespace velnarod::notebook {
class Generator;
}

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
    void onCheckBusy(bool busy);

    void onGenerate();
    void onGenerationFailed(const QString& errorText);
    void onGenerationSucceeded(std::shared_ptr<notebook::Generator> generator);
    void setResultButtonsEnabled(bool enabled);
    void finishGeneration(const char* statusKey);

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
};

}  // namespace velnarod::gui
