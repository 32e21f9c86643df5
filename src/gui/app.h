#pragma once

#include "config/config.h"
#include "error.h"
#include "generation/generation.h"
#include "history_store.h"
#include "job_host.h"
#include "notebook/generator.h"
#include "python_finder.h"
#include "stored_keys.h"

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QByteArray>
#include <QIcon>
#include <QMainWindow>
#include <QObject>
#include <QPointer>

namespace velnarod::services {
class GenerationJob;
class KeepJob;
struct PythonSetupPlan;
}  // namespace velnarod::services

namespace velnarod::gui {

// The interface's application object: the shared configuration, the one
// window, and the notebook that export and preview work on.
class App : public QObject {
    Q_OBJECT

public:
    // Builds the window with its content and size; does not show it.
    // Notebooks are kept under `historyRoot`; the keys in the system's
    // secret store under `keyService` (empty: the program's own name).
    explicit App(config::Config& cfg,
                 const QString& historyRoot = services::HistoryStore::defaultRoot(),
                 const QString& keyService = {});
    ~App() override;

    App(const App&) = delete;
    App& operator=(const App&) = delete;

    config::Config& cfg;
    // Every job the window starts: it is handed over here, and closing the
    // window ends them all.
    services::JobHost jobs;
    // The API keys in the system's secret store, read at start when kept there.
    StoredKeys keys;
    std::unique_ptr<QMainWindow> window;
    // Never null: an empty notebook until the first successful generation.
    // Replaced by a new one, or changed through notebookToChange(): a version
    // being written reads it on the writer's thread.
    std::shared_ptr<notebook::Generator> generator;
    // Where the user left the line between the workbench's summary and check
    // results; empty until it is first moved.
    QByteArray resultsSplit;
    // Plain http:// base URLs of other computers that the user agreed to
    // send the key to, for this run.
    std::set<std::string> plainHttpAccepted;
    // Every notebook made is kept here at once.
    services::HistoryStore history;
    // The Pythons of this computer and the one the preview and the check use.
    services::PythonFinder pythons;
    // Changes every Python set-up plan before the set-up shows or runs it.
    // Only tests set it, to have the installer served from this computer with
    // its hash: the program itself never does, and on purpose no setting or
    // environment variable can send a student's set-up to another installer.
    std::function<void(services::PythonSetupPlan&)> adjustSetupPlan;

    // The window's whole content: the two tabs in a padded container, built
    // afresh on every call; the settings panel comes when its tab is opened.
    QWidget* createMainUI();
    QWidget* createWorkPanel();
    QWidget* createConfigPanel();
    QWidget* createHistoryPanel();

    // Keeps the current notebook and makes it the shown version: a new
    // generation as the newest version of `project`, a follow-up or a repair
    // beside the shown version it changes, which becomes its parent. A job
    // makes the file's text off the interface thread and writes it a part per
    // turn; historyChanged follows once it is kept. A failure is logged, the
    // notebook stays on the workbench.
    void keepNotebook(const std::string& project, history::Version version);
    // Keeps the current notebook as the repair of the shown version.
    void keepRepair(const std::string& project);
    // Makes a kept version the current notebook (`project` is the name the
    // history showed it under).
    void openKept(const QString& folder, const QString& file, const QString& project);
    // The kept version the workbench shows, or null when it was not kept;
    // one still being written is waited for.
    const services::KeptVersion* shownVersion();
    // Whether a version is being written.
    bool isKeeping() const;
    // The current notebook, to change in place: the versions of it still
    // being written, which read it on their thread, are finished first.
    notebook::Generator& notebookToChange();
    // Whether the shown version has a parent still kept, and going back to it.
    bool canUndo() const;
    void undo();
    // A finished check's outcome, kept on the shown version.
    void recordCheck(history::CheckState check);

    // Creates the job of a new generation without starting it, so the
    // caller can connect to its outcome first.
    services::GenerationJob& newGeneration(generation::GenerationRequest request);
    // For provider settings that cannot make a request: once control is back
    // in the event loop (the caller may be a widget of the content), replaces
    // the whole content and then shows the error.
    void refuseProviderSettings();
    bool isGenerating() const;
    // The job of the latest generation (running or not), or null.
    services::GenerationJob* currentGeneration() const;
    // True from the moment the window is closed; outcomes arriving later
    // are dropped.
    bool isClosing() const { return jobs.isEnding(); }

    // Ends every job: a running generation, check or request is cancelled,
    // a version being written is finished.
    void shutdown();

signals:
    // The current notebook was replaced by a kept one of `project`.
    void notebookOpened(const QString& project);
    // A version was kept or the history otherwise changed.
    void historyChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onProviderSettingsRefused();
    bool showKept(const QString& folder, const std::string& file, const QString& project);
    // Every version being written is on disk once this returns.
    void finishKeeping();
    void onKept(services::KeepJob& job);
    void startNextKeep();

    std::optional<services::KeptVersion> shown_;
    QPointer<services::GenerationJob> generation_;
    // In the order they were asked for; the last one's version is the shown one.
    std::vector<QPointer<services::KeepJob>> keeping_;
};

// When "VELNAROD_UI_FONT" names a font file, its family becomes the font of
// all text; otherwise the platform's fonts stay.
void applyInterfaceFont();

// The program's icon in the sizes window systems ask for.
QIcon applicationIcon();

// Shows the main window and runs the event loop until it is closed.
Status Run(config::Config& cfg);

}  // namespace velnarod::gui
