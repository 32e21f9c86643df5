#pragma once

#include <optional>

#include <QProcessEnvironment>
#include <QString>

namespace velnarod::services {

// Where the Python beside the program keeps its interpreter and the Jupyter
// launcher that pip puts there: "python.exe" and "Scripts\jupyter.exe" on
// Windows, "bin/python3" and "bin/jupyter" elsewhere. Paths in the
// platform's own separators, as the user reads them.
QString pythonInterpreterIn(const QString& home);
QString jupyterLauncherIn(const QString& home);

// The program's own Python environment, made by the set-up when the student
// has no usable Python: "python-env" in the program's local data folder.
QString ownPythonEnvironmentHome();

// The home a reader after the start-up (the check, the preview) uses:
// VELNAROD_PYTHON_DIR when it is not empty, else "python" beside the
// running program.
QString pythonHomeForReaders();

// This process's environment for a child that runs a notebook's code, with
// OPENAI_API_KEY set to the key when one is given: generated notebooks read
// the key from there, and nowhere else does it go.
QProcessEnvironment notebookEnvironment(const std::optional<QString>& apiKey);

}  // namespace velnarod::services
