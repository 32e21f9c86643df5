/*
 * Builds both paths by joining text alone; the interpreter sits directly in home, the launcher
 * under "Scripts".
 */
#include "platform/files.h"
#include "platform/python_layout.h"

namespace velnarod::platform {

std::string pythonInterpreterIn(const std::string& home) {
    return joinPath(home, "python.exe");
}

std::string jupyterLauncherIn(const std::string& home) {
    return joinPath(joinPath(home, "Scripts"), "jupyter.exe");
}

}  // namespace velnarod::platform
