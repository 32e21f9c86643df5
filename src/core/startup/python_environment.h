#pragma once

#include "error.h"

#include <string>
#include <string_view>

namespace velnarod::startup {

class Host;

// Names the Python installation's folder for the rest of the process and for
// every child started afterwards.
inline constexpr std::string_view kPythonDirVariable = "VELNAROD_PYTHON_DIR";

// Logged after a missing Python: the program finds other Pythons itself, and
// Settings can set one up. It names the button as the English interface does.
inline constexpr std::string_view kSettingsHint =
    "Preview and Check look for other Pythons on this computer; to choose one or to set one "
    "up, open Settings and press \"Set up Python and Jupyter\".";

// The Python installation kept in the folder "python" beside the program:
// "python.exe" and "jupyter.exe" under "Scripts" in it on Windows, "bin/python3" and
// "bin/jupyter" elsewhere.
struct PythonLocation {
    std::string home;
    std::string interpreter;
    std::string launcher;  // the Jupyter launcher
};

PythonLocation pythonBeside(const std::string& executablePath);

// Checks the installation beside the running program, publishes its folder in
// kPythonDirVariable, and installs Jupyter into it when the launcher is missing.
Status checkEnvironment(Host& host);

// checkEnvironment for a program at the given path (or one whose path could
// not be determined).
Status checkEnvironment(Host& host, const Result<std::string>& executablePath);

// Runs "python -I -m pip install jupyter" from a private working folder with
// no input and our own output streams, and waits for it however long it takes.
Status installJupyter(Host& host, const std::string& interpreter);

}  // namespace velnarod::startup
