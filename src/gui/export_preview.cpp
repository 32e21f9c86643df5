/*
 * Takes the current notebook out of the program in two ways: into a file picked in a save dialog,
 * or into a fresh folder that a Jupyter Notebook server is started on. The export goes on from the
 * dialog's signal. The preview writes its file first, then looks for a server: the launcher beside
 * the program, then one from the Python already found, then one from a Python the user is asked
 * for. Failures are shown over the main window.
 */
#include "export_preview.h"

#include "app.h"
#include "dialogs.h"
#include "jupyter_preview.h"
#include "notebook_file.h"
#include "python_choice.h"
#include "text.h"

#include <QDir>
#include <QFileDialog>

namespace velnarod::gui {
namespace {

void saveTo(App& app, const QString& path) {
    if (path.isEmpty()) {
        return;
    }
    if (auto saved = services::saveNotebook(app.generator->GetNotebook(), fromQ(path)); !saved) {
        showError(app.window.get(), toQ(saved.error().text()));
        return;
    }
    // The dialog hands back forward slashes on every system; the user reads
    // the path in the form their system writes it.
    showInformation(app.window.get(), qT("dialog.title.success"),
                    qTf("success.exported", fromQ(QDir::toNativeSeparators(path))));
}

void serve(App& app, const services::NotebookServer& server, const QString& folder,
           const QString& notebook) {
    if (auto started = services::startJupyterNotebook(server, folder, notebook, app.cfg);
        !started) {
        showError(app.window.get(),
                  qT("error.jupyterNotFound") + QStringLiteral(": ") + toQ(started.error().text()));
    }
}

// Runs once the search for a Python has an answer. Without a server the user is asked, and the
// retry waits for the search and calls this function again, so the question comes back until a
// server is found or the user gives up.
void serveWithFoundPython(App& app, const QString& folder, const QString& notebook) {
    if (app.isClosing()) {
        return;
    }
    const auto python = app.pythons.resolved();
    const auto server = services::notebookServer(
        python ? std::optional(toQ(python->candidate.interpreter)) : std::nullopt);
    if (server) {
        serve(app, *server, folder, notebook);
        return;
    }
    // The strings are copied into the retry, which runs from a dialog after this call has
    // returned.
    askForPython(app, [&app, folder, notebook] {
        app.pythons.whenKnown(
            &app, [&app, folder, notebook] { serveWithFoundPython(app, folder, notebook); });
    });
}

}  // namespace

void exportNotebook(App& app, const QString& projectName) {
    const QString name = projectName.isEmpty() ? qT("project.defaultFileName") : projectName;
    auto* dialog = new QFileDialog(app.window.get());
    dialog->setObjectName(QStringLiteral("exportDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilter(QStringLiteral("*.ipynb"));
    // Added when the user types a name without an extension: "report" becomes "report.ipynb".
    dialog->setDefaultSuffix(QStringLiteral("ipynb"));
    dialog->selectFile(name + QStringLiteral(".ipynb"));
    // A cancelled dialog emits nothing here, and nothing is written.
    QObject::connect(dialog, &QFileDialog::fileSelected, &app,
                     [&app](const QString& path) { saveTo(app, path); });
    dialog->open();
}

void previewNotebook(App& app) {
    const auto folder = services::makePreviewFolder();
    // A folder that could not be made is turned into an error of the result's own type, so one
    // check below covers both failures.
    auto path = folder ? services::saveNotebookToTemp(app.generator->GetNotebook(), fromQ(*folder))
                       : Result<std::string>(
                             std::unexpected(Error("failed to write notebook", folder.error())));
    if (!path) {
        showError(app.window.get(),
                  qT("error.previewFailed") + QStringLiteral(": ") + toQ(path.error().text()));
        return;
    }
    const QString notebook = toQ(*path);
    // A path exists only if the folder was made, so folder holds a value here.
    const QString root = *folder;
    // The launcher beside the program needs no search.
    if (const auto server = services::programFolderServer()) {
        serve(app, *server, root, notebook);
        return;
    }
    app.pythons.whenKnown(&app,
                          [&app, root, notebook] { serveWithFoundPython(app, root, notebook); });
}

}  // namespace velnarod::gui
