#pragma once

// Opening a saved notebook in Jupyter Notebook, as a program of its own.

#include "error.h"

#include <string>

namespace velnarod::config {
class Config;
}

namespace velnarod::services {

// Starts "<jupyterCommand> notebook <path>" with the current provider's
// stored key in OPENAI_API_KEY, its output discarded, without waiting for
// it. Fails only when it cannot be started.
Status startJupyterNotebook(const std::string& notebookPath, const config::Config& cfg);

}  // namespace velnarod::services
