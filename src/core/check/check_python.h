#pragma once

// The Python that checks a notebook: the one the preview uses, and what the
// runner script needs in it.

#include <string>
#include <vector>

namespace velnarod::check {

// The modules the runner script needs in that Python.
inline const std::vector<std::string> kRunnerModules = {"nbclient", "ipykernel"};

// A script for "python -c" that prints the names of kRunnerModules that
// cannot be imported, one per line.
std::string missingModulesProbe();

}  // namespace velnarod::check
