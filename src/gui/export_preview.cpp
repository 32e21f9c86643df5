#include "export_preview.h"

#include "app.h"
#include "dialogs.h"
#include "jupyter_preview.h"
#include "text.h"

#include <QDir>
#include <QFileDialog>

namespace velnarod::gui {
namespace {

void saveTo(App& app, const QString& path) {
    if (path.isEmpty()) {
        return;
    }
    if (auto saved = app.generator->Save(fromQ(path)); !saved) {
        showError(app.window.get(), toQ(saved.error().text()));
        return;
    }
    // The dialog hands back forward slashes on every system; the user reads
    // the path in the form their system writes it.
    showInformation(app.window.get(), qT("dialog.title.success"),
                    qTf("success.exported", fromQ(QDir::toNativeSeparators(path))));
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
    dialog->setDefaultSuffix(QStringLiteral("ipynb"));
    dialog->selectFile(name + QStringLiteral(".ipynb"));
    // A cancelled dialog emits nothing here, and nothing is written.
    QObject::connect(dialog, &QFileDialog::fileSelected, &app,
                     [&app](const QString& path) { saveTo(app, path); });
    dialog->open();
}

void previewNotebook(App& app) {
    auto path = app.generator->SaveToTemp();
    if (!path) {
        showError(app.window.get(),
                  qT("error.previewFailed") + QStringLiteral(": ") + toQ(path.error().text()));
        return;
    }
    if (auto started = services::startJupyterNotebook(*path, app.cfg); !started) {
        showError(app.window.get(),
                  qT("error.jupyterNotFound") + QStringLiteral(": ") + toQ(started.error().text()));
    }
}

}  // namespace velnarod::gui
