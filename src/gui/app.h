#pragma once

#include "config/config.h"
#include "error.h"
#include "generation/generation.h"
#include "notebook/generator.h"

#include <memory>

#include <QByteArray>
#include <QIcon>
#include <QMainWindow>
#include <QObject>

namespace velnarod::services {
class GenerationJob;
}

namespace velnarod::gui {

// The interface's application object: the shared configuration, the one
// window, and the notebook that export and preview work on.
class App : public QObject {
    Q_OBJECT

public:
    // Builds the window with its content and size; does not show it.
    explicit App(config::Config& cfg);
    ~App() override;

    App(const App&) = delete;
    App& operator=(const App&) = delete;

    config::Config& cfg;
    std::unique_ptr<QMainWindow> window;
    // Never null: an empty notebook until the first successful generation.
    std::shared_ptr<notebook::Generator> generator;
    // Where the user left the line between the workbench's summary and check
    // results; empty until it is first moved.
    QByteArray resultsSplit;

    // The window's whole content: the two tabs in a padded container, built
    // afresh on every call; the settings panel comes when its tab is opened.
    QWidget* createMainUI();
    QWidget* createWorkPanel();
    QWidget* createConfigPanel();

    // Creates the job of a new generation without starting it, so the
    // caller can connect to its outcome first.
    services::GenerationJob& newGeneration(generation::GenerationRequest request);
    // For provider settings that cannot make a request: once control is back
    // in the event loop (the caller may be a widget of the content), replaces
    // the whole content and then shows the error.
    void refuseProviderSettings();
    bool isGenerating() const;
    // The job of the latest generation (running or not), or null.
    services::GenerationJob* currentGeneration() const { return generation_.get(); }
    // True from the moment the window is closed; outcomes arriving later
    // are dropped.
    bool isClosing() const { return closing_; }

    // Cancels a running generation.
    void shutdown();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onProviderSettingsRefused();

    bool closing_ = false;
    std::unique_ptr<services::GenerationJob> generation_;
};

// When "VELNAROD_UI_FONT" names a font file, its family becomes the font of
// all text; otherwise the platform's fonts stay.
void applyInterfaceFont();

// The program's icon in the sizes window systems ask for.
QIcon applicationIcon();

// Shows the main window and runs the event loop until it is closed.
Status Run(config::Config& cfg);

}  // namespace velnarod::gui
