#pragma once

// Opening a saved notebook in Jupyter Notebook, as a program of its own.

#include "error.h"

#include <string>
#include <vector>

namespace velnarod::config {
class Config;
}

namespace velnarod::preview {

// The program that serves the preview: the launcher in the Python folder
// when it may exist, else "jupyter" from the search path.
std::string jupyterCommand();

// This process's environment with OPENAI_API_KEY set to the current
// provider's stored key: generated notebooks read the key from there.
std::vector<std::string> previewEnvironment(const config::Config& cfg);

// Starts "jupyter notebook <path>" with previewEnvironment, its output
// discarded, without waiting for it. Fails only when it cannot be started.
Status startJupyterNotebook(const std::string& notebookPath, const config::Config& cfg);

}  // namespace velnarod::preview
