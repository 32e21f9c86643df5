#pragma once

// Installing a module that a cell could not import.

#include "check/cell_result.h"
#include "error.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velnarod::check {

// The top-level module a ModuleNotFoundError names ("No module named
// 'sklearn.datasets'" gives "sklearn"); nothing for other errors.
std::optional<std::string> missingModule(const CellResult& cell);

// The PyPI project that provides an importable module, for the usual names
// that differ (sklearn is scikit-learn, docx is python-docx, jwt is PyJWT...);
// else the module's own name.
std::string packageForModule(std::string_view module);

// A name pip takes as a package name and nothing else: no option, path or URL.
bool isPlainPackageName(std::string_view name);

// The arguments of "<python> -I -m pip install <package>".
std::vector<std::string> pipInstallArguments(const std::string& package);

}  // namespace velnarod::check
