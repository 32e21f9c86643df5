#pragma once

// The Python that checks a notebook: the one the preview uses, and what the
// runner script needs in it.

#include <string>
#include <vector>

namespace velnarod::check {

// The modules the runner script needs in that Python.
inline const std::vector<std::string> kRunnerModules = {"nbclient", "ipykernel"};

// Every Python the program starts runs isolated: "-I" keeps the working
// folder, the script's folder, the user's site-packages and the PYTHON*
// variables off its import path, so that a "pip.py" or "nbclient.py" lying
// there is never imported. Gives "-I" followed by `args`.
std::vector<std::string> isolatedPython(std::vector<std::string> args);

// A script for "python -c" that prints the names of kRunnerModules that
// cannot be imported, one per line.
std::string missingModulesProbe();

}  // namespace velnarod::check
