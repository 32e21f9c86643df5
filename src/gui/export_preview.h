#pragma once

#include <string>
#include <vector>

#include <QString>

namespace velnarod::config {
class Config;
}

namespace velnarod::gui {

class App;

// Opens a save dialog proposing "<name>.ipynb" (the project name as typed,
// or the default file name) and writes the current notebook where the user
// chooses. Returns at once; the rest happens when the dialog closes.
void exportNotebook(App& app, const QString& projectName);

// Writes the current notebook to a temporary file and starts Jupyter
// Notebook on it, without waiting for it.
void previewNotebook(App& app);

// The program that serves the preview: the launcher in the Python folder
// when it may exist, else "jupyter" from the search path.
std::string jupyterCommand();

// This process's environment with OPENAI_API_KEY set to the current
// provider's stored key: generated notebooks read the key from there.
std::vector<std::string> previewEnvironment(const config::Config& cfg);

}  // namespace velnarod::gui
