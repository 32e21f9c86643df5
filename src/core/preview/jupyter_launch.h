#pragma once

// Opening a saved notebook in Jupyter Notebook, as a program of its own.

#include "error.h"

#include <optional>
#include <string>
#include <vector>

namespace velnarod::config {
class Config;
}

namespace velnarod::preview {

// The program that serves the preview: the launcher in the Python folder
// when it may exist, else "jupyter" from the search path.
std::string jupyterCommand();

// This process's environment for a child that runs a notebook's code, with
// OPENAI_API_KEY set to the key when one is given: generated notebooks read
// the key from there, and nowhere else does it go.
std::vector<std::string> notebookEnvironment(const std::optional<std::string>& apiKey);

// notebookEnvironment with the current provider's stored key.
std::vector<std::string> previewEnvironment(const config::Config& cfg);

// Starts "jupyter notebook <path>" with previewEnvironment, its output
// discarded, without waiting for it. Fails only when it cannot be started.
Status startJupyterNotebook(const std::string& notebookPath, const config::Config& cfg);

}  // namespace velnarod::preview
