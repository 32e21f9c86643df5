#pragma once

// Installing a module that a cell could not import.

#include "check/cell_result.h"
#include "error.h"

#include <chrono>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace velnarod::check {

// The top-level module a ModuleNotFoundError names ("No module named
// 'sklearn.datasets'" gives "sklearn"); nothing for other errors.
std::optional<std::string> missingModule(const CellResult& cell);

// The package that provides an importable module, for the usual names that
// differ (sklearn is scikit-learn, cv2 is opencv-python...); else the module's
// own name.
std::string packageForModule(std::string_view module);

// Runs "<python> -m pip install <package>" with its output piped; every
// non-empty line goes to `onLine` as it comes (the caller shows the last).
// Fails with "pip install failed: %w" (exit status, or the start error), or
// when stopped or past the deadline.
Status installPackage(const std::string& python, const std::string& package,
                      const std::function<void(std::string_view)>& onLine, std::stop_token stop,
                      std::chrono::seconds limit = std::chrono::minutes(10));

}  // namespace velnarod::check
