/*
 * Builds the interpreter and launcher paths under the "bin" folder by joining text, without
 * checking that they exist.
 */
#include "platform/files.h"
#include "platform/python_layout.h"

namespace velnarod::platform {

std::string pythonInterpreterIn(const std::string& home) {
    return joinPath(joinPath(home, "bin"), "python3");
}

std::string jupyterLauncherIn(const std::string& home) {
    return joinPath(joinPath(home, "bin"), "jupyter");
}

}  // namespace velnarod::platform
