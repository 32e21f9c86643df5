#pragma once

#include "error.h"
#include "notebook/generator.h"

#include <string>

namespace velnarod::services {

// Replaces the file at `path` whole ("failed to write notebook: %w").
Status saveNotebook(const notebook::Notebook& notebook, const std::string& path);

// Writes "velnarod_<unix seconds>.ipynb" in `folder` (the preview's own), or
// "velnarod_<unix seconds>_2.ipynb", "_3", ... when that name is taken
// (never replacing a file); gives its path.
Result<std::string> saveNotebookToTemp(const notebook::Notebook& notebook,
                                       const std::string& folder);

}  // namespace velnarod::services
