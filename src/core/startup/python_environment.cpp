#include "startup/python_environment.h"

#include "log.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/python_layout.h"

namespace velnarod::startup {

PythonLocation pythonBeside(const std::string& executablePath) {
    const std::string programFolder =
        platform::fromPath(platform::toPath(executablePath).parent_path());
    const std::string home = platform::joinPath(programFolder, "python");
    return {home, platform::pythonInterpreterIn(home), platform::jupyterLauncherIn(home)};
}

std::optional<std::string> pythonHomeForReaders() {
    if (std::string home = platform::getEnvOrEmpty(kPythonDirVariable); !home.empty()) {
        return home;
    }
    const Result<std::string> exe = platform::executablePath();
    if (!exe) {
        return std::nullopt;
    }
    return pythonBeside(*exe).home;
}

Status checkEnvironment() {
    return checkEnvironment(platform::executablePath());
}

Status checkEnvironment(const Result<std::string>& executablePath) {
    if (!executablePath) {
        return fail("failed to get executable path", executablePath.error());
    }
    const PythonLocation python = pythonBeside(*executablePath);
    if (!platform::mayExist(python.interpreter)) {
        log::println("Embedded Python not found at:", python.interpreter);
        log::println(
            "Jupyter preview will be disabled. Please run the installer to set up Python.");
        return fail("embedded Python not found");
    }
    (void)platform::setEnv(kPythonDirVariable, python.home);
    if (!platform::mayExist(python.launcher)) {
        log::println("Jupyter not found in embedded Python, attempting to install...");
        return installJupyter(python.interpreter);
    }
    log::println("Embedded Python and Jupyter found at:", python.home);
    return {};
}

Status installJupyter(const std::string& interpreter) {
    const platform::ProcessSpec pip{
        .program = interpreter,
        .args = {"-m", "pip", "install", "jupyter"},
        .streams = platform::Streams::NullInput,
    };
    if (auto installed = platform::runToSuccess(pip); !installed) {
        return fail("failed to install Jupyter", installed.error());
    }
    log::println("Jupyter installed successfully");
    return {};
}

}  // namespace velnarod::startup
