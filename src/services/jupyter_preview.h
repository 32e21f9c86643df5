#pragma once

// Opening a notebook in Jupyter Notebook, as a program of its own.

#include "error.h"

#include <optional>

#include <QString>
#include <QStringList>

namespace velnarod::config {
class Config;
}

namespace velnarod::services {

// A fresh folder for one preview under the user's temporary folder, made
// exclusively and readable by the user alone. Jupyter serves it and its
// kernels start in it, so nothing another user put in the shared temporary
// folder is served or imported. It stays after we end: the Jupyter server
// outlives this program and keeps working on the notebook in it.
Result<QString> makePreviewFolder();

// "notebook", the options that serve only `folder` on the loopback address
// (for Jupyter Notebook 7 and for 6, which ignore each other's), and the
// notebook.
QStringList jupyterArguments(const QString& folder, const QString& notebookPath);

// The program that serves a preview, and what goes before its arguments.
struct NotebookServer {
    QString program;
    QStringList leading;  // "-I", "-m" for a Python that runs the server module itself
};

// The Jupyter launcher of the Python folder of the readers
// (pythonHomeForReaders) when it is there.
std::optional<NotebookServer> programFolderServer();

// Who serves a preview: the launcher of the Python folder; else, with a
// usable `python`, the launcher beside it (in its "Scripts" on Windows) or,
// when it has none, the Python itself with "-m notebook"; else a "jupyter"
// on the search path; else nobody.
std::optional<NotebookServer> notebookServer(const std::optional<QString>& python);

// Starts "<server> <jupyterArguments>" in `folder` with the current
// provider's stored key in OPENAI_API_KEY, its output discarded, without
// waiting for it. Fails only when it cannot be started.
Status startJupyterNotebook(const NotebookServer& server, const QString& folder,
                            const QString& notebookPath, const config::Config& cfg);

}  // namespace velnarod::services
