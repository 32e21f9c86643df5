/*
 * Locates the Python installation beside the program, publishes its folder and adds Jupyter if
 * needed. Paths are computed from the executable's path alone; the host then checks them,
 * interpreter first, since installing Jupyter needs a working location for it. Failures are
 * returned to the caller as errors and do not end the process here.
 */
#include "startup/python_environment.h"

#include "check/check_python.h"
#include "log.h"
#include "startup/host.h"

namespace velnarod::startup {
namespace {

#ifdef _WIN32
// Windows paths may use either separator, so both are recognised, but only the backslash is added.
constexpr std::string_view kSeparators = "/\\";
constexpr char kSeparator = '\\';
#else
constexpr std::string_view kSeparators = "/";
constexpr char kSeparator = '/';
#endif

// An empty folder gives the bare name, and a folder already ending in a separator gets no second
// one.
std::string join(std::string folder, std::string_view name) {
    if (!folder.empty() && kSeparators.find(folder.back()) == std::string_view::npos) {
        folder += kSeparator;
    }
    return folder + std::string(name);
}

std::string parentOf(const std::string& path) {
    const std::size_t last = path.find_last_of(kSeparators);
    if (last == std::string::npos) {
        return {};
    }
    // A separator at position 0 is the root and is kept: "/app" gives "/", while "/opt/v/app"
    // gives "/opt/v".
    return path.substr(0, last == 0 ? 1 : last);
}

}  // namespace

PythonLocation pythonBeside(const std::string& executablePath) {
    const std::string home = join(parentOf(executablePath), "python");
#ifdef _WIN32
    return {home, join(home, "python.exe"), join(join(home, "Scripts"), "jupyter.exe")};
#else
    return {home, join(join(home, "bin"), "python3"), join(join(home, "bin"), "jupyter")};
#endif
}

Status checkEnvironment(Host& host) {
    return checkEnvironment(host, host.executablePath());
}

Status checkEnvironment(Host& host, const Result<std::string>& executablePath) {
    if (!executablePath) {
        return fail("failed to get executable path", executablePath.error());
    }
    const PythonLocation python = pythonBeside(*executablePath);
    if (!host.exists(python.interpreter)) {
        log::println("Embedded Python not found at:", python.interpreter);
        log::println(
            "Jupyter preview will be disabled. Please run the installer to set up Python.");
        log::println(kSettingsHint);
        return fail("embedded Python not found");
    }
    // Set once the interpreter is found and before any install, so the pip process inherits it. It
    // stays set even if the install fails.
    host.setEnv(kPythonDirVariable, python.home);
    if (!host.exists(python.launcher)) {
        log::println("Jupyter not found in embedded Python, attempting to install...");
        return installJupyter(host, python.interpreter);
    }
    log::println("Embedded Python and Jupyter found at:", python.home);
    return {};
}

Status installJupyter(Host& host, const std::string& interpreter) {
    const auto args = check::isolatedPython({"-m", "pip", "install", "jupyter"});
    // An unsuccessful pip run keeps its own error as the cause beneath this message.
    if (auto installed = host.runPython(interpreter, args); !installed) {
        return fail("failed to install Jupyter", installed.error());
    }
    log::println("Jupyter installed successfully");
    return {};
}

}  // namespace velnarod::startup
