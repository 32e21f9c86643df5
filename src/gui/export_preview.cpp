#include "export_preview.h"

#include "app.h"
#include "dialogs.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/python_layout.h"
#include "startup/python_environment.h"
#include "text.h"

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
    showInformation(app.window.get(), qT("dialog.title.success"),
                    qTf("success.exported", fromQ(path)));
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

std::string jupyterCommand() {
    const auto home = startup::pythonHomeForReaders();
    const std::string launcher = home ? platform::jupyterLauncherIn(*home) : std::string();
    if (launcher.empty() || !platform::mayExist(launcher)) {
        return "jupyter";  // looked up on the search path when started
    }
    return launcher;
}

std::vector<std::string> previewEnvironment(const config::Config& cfg) {
    std::vector<std::string> environment = platform::environmentCopy();
    const auto settings = cfg.GetProviderConfig(cfg.GetCurrentProvider());
    if (!settings) {
        return environment;
    }
    const std::string prefix = "OPENAI_API_KEY=";
    std::erase_if(environment, [&](const std::string& entry) { return entry.starts_with(prefix); });
    environment.push_back(prefix + settings->APIKey);
    return environment;
}

void previewNotebook(App& app) {
    auto path = app.generator->SaveToTemp();
    if (!path) {
        showError(app.window.get(),
                  qT("error.previewFailed") + QStringLiteral(": ") + toQ(path.error().text()));
        return;
    }
    platform::ProcessSpec spec{
        .program = jupyterCommand(),
        .args = {"notebook", *path},
        .streams = platform::Streams::NullDevice,
        .environment = previewEnvironment(app.cfg),
    };
    if (auto started = platform::startDetached(spec); !started) {
        showError(app.window.get(),
                  qT("error.jupyterNotFound") + QStringLiteral(": ") + toQ(started.error().text()));
    }
}

}  // namespace velnarod::gui
