#pragma once

#include <string>

namespace velnarod::platform {

// Where a Python installation keeps its interpreter and the Jupyter launcher
// that pip puts there: "python.exe" and "Scripts\jupyter.exe" on Windows,
// "bin/python3" and "bin/jupyter" elsewhere.
std::string pythonInterpreterIn(const std::string& home);
std::string jupyterLauncherIn(const std::string& home);

}  // namespace velnarod::platform
