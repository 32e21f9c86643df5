#pragma once

#include "error.h"

#include <optional>
#include <string>
#include <string_view>

namespace velnarod::startup {

// Names the Python installation's folder for the rest of the process and for
// every child started afterwards.
inline constexpr std::string_view kPythonDirVariable = "VELNAROD_PYTHON_DIR";

// The Python installation kept in the folder "python" beside the program.
struct PythonLocation {
    std::string home;
    std::string interpreter;
    std::string launcher;  // the Jupyter launcher
};

PythonLocation pythonBeside(const std::string& executablePath);

// The home a later reader (the preview) uses: kPythonDirVariable when it is
// not empty, else "python" beside the running program; nothing when the
// program's own path is unknown.
std::optional<std::string> pythonHomeForReaders();

// Checks the installation beside the running program, publishes its folder in
// kPythonDirVariable, and installs Jupyter into it when the launcher is missing.
Status checkEnvironment();

// checkEnvironment for a program at the given path (or one whose path could
// not be determined).
Status checkEnvironment(const Result<std::string>& executablePath);

// Runs "python -m pip install jupyter" with no input and our own output
// streams, and waits for it however long it takes.
Status installJupyter(const std::string& interpreter);

}  // namespace velnarod::startup
