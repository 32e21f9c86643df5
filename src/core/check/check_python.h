#pragma once

// The Python that checks a notebook: the one the preview uses.

#include "error.h"

#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace velnarod::check {

// The modules the runner script needs in that Python.
inline const std::vector<std::string> kRunnerModules = {"nbclient", "ipykernel"};

// The interpreter of the Python folder (VELNAROD_PYTHON_DIR, else "python"
// beside the program) when it is there; else "python3", then "python", from
// the search path; nothing when there is none.
std::optional<std::string> findCheckPython();

// Which of kRunnerModules the interpreter cannot import (empty: all there).
// Fails when the interpreter cannot be run.
Result<std::vector<std::string>> missingRunnerModules(const std::string& python,
                                                      std::stop_token stop = {});

}  // namespace velnarod::check
