/*
 * Finds a Jupyter server and starts it on a notebook in a folder of its own. notebookServer()
 * picks the program and its leading arguments, and startJupyterNotebook() puts jupyterArguments()
 * after them and starts the whole as a detached process. No state is kept here: the caller carries
 * the folder and the chosen server from one call to the next.
 */
#include "jupyter_preview.h"

#include "config/config.h"
#include "processes.h"
#include "python_paths.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace velnarod::services {

Result<QString> makePreviewFolder() {
    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/velnarod_preview_XXXXXX"));
    if (!folder.isValid()) {
        return std::unexpected(
            Error(ErrorKind::Io, "mkdir: " + folder.errorString().toStdString()));
    }
    // The QTemporaryDir is destroyed on return and would take the folder with it.
    folder.setAutoRemove(false);
    return folder.path();
}

QStringList jupyterArguments(const QString& folder, const QString& notebookPath) {
    const QString root = QDir::toNativeSeparators(folder);
    // Must stay first: a launcher reads it as its subcommand, and after a leading "-m" it is the
    // module Python runs.
    return {QStringLiteral("notebook"),
            QStringLiteral("--ServerApp.root_dir=") + root,
            QStringLiteral("--NotebookApp.notebook_dir=") + root,
            QStringLiteral("--ip=127.0.0.1"),
            QStringLiteral("--ServerApp.allow_remote_access=False"),
            QStringLiteral("--NotebookApp.allow_remote_access=False"),
            QDir::toNativeSeparators(notebookPath)};
}

std::optional<NotebookServer> programFolderServer() {
    const QString launcher = jupyterLauncherIn(pythonHomeForReaders());
    if (QFileInfo::exists(launcher)) {
        return NotebookServer{launcher, {}};
    }
    return std::nullopt;
}

std::optional<NotebookServer> notebookServer(const std::optional<QString>& python) {
    if (auto server = programFolderServer()) {
        return server;
    }
    if (python) {
        // Symbolic links are not followed, so the linked interpreter of a virtual environment
        // leads to that environment's launcher, not to the one of the Python behind it.
        const QDir folder = QFileInfo(*python).absoluteDir();
#ifdef Q_OS_WIN
        // An installed Python keeps it in "Scripts"; a virtual environment
        // has its interpreter there too.
        const QStringList launchers = {folder.filePath(QStringLiteral("Scripts/jupyter.exe")),
                                       folder.filePath(QStringLiteral("jupyter.exe"))};
#else
        const QStringList launchers = {folder.filePath(QStringLiteral("jupyter"))};
#endif
        for (const QString& launcher : launchers) {
            if (QFileInfo::exists(launcher)) {
                return NotebookServer{QDir::toNativeSeparators(launcher), {}};
            }
        }
        // Reached without asking whether this Python has the module; the search path is not tried
        // then. "-I" keeps the working folder and the PYTHON* variables out of its imports, and
        // "-m" comes last because the module name follows it.
        return NotebookServer{*python, {QStringLiteral("-I"), QStringLiteral("-m")}};
    }
    const QString onPath = QStandardPaths::findExecutable(QStringLiteral("jupyter"));
    if (!onPath.isEmpty()) {
        return NotebookServer{QDir::toNativeSeparators(onPath), {}};
    }
    return std::nullopt;
}

Status startJupyterNotebook(const NotebookServer& server, const QString& folder,
                            const QString& notebookPath, const config::Config& cfg) {
    const auto settings = cfg.GetProviderConfig(cfg.GetCurrentProvider());
    // No settings for the provider gives no key at all, which stays distinct from a stored key
    // that is empty.
    const auto key =
        settings ? std::optional(QString::fromStdString(settings->APIKey)) : std::nullopt;
    return startDetached(server.program, server.leading + jupyterArguments(folder, notebookPath),
                         notebookEnvironment(key), folder);
}

}  // namespace velnarod::services
