#include "check/check_python.h"

#include "platform/piped_process.h"
#include "platform/process.h"
#include "platform/python_layout.h"
#include "startup/python_environment.h"

#include <chrono>

namespace velnarod::check {
namespace {

// Prints the names of the modules that cannot be found, one per line.
std::string probeScript() {
    std::string names;
    for (const std::string& module : kRunnerModules) {
        names += "'" + module + "',";
    }
    return "import importlib.util\n"
           "for name in (" +
           names +
           "):\n"
           "    if importlib.util.find_spec(name) is None:\n"
           "        print(name)\n";
}

}  // namespace

std::optional<std::string> findCheckPython() {
    if (const auto home = startup::pythonHomeForReaders()) {
        const std::string interpreter = platform::pythonInterpreterIn(*home);
        if (platform::mayExist(interpreter)) {
            return interpreter;
        }
    }
    for (const char* name : {"python3", "python"}) {
        if (auto found = platform::findOnSearchPath(name)) {
            return found;
        }
    }
    return std::nullopt;
}

Result<std::vector<std::string>> missingRunnerModules(const std::string& python,
                                                      std::stop_token stop) {
    std::vector<std::string> missing;
    platform::PipedSpec spec;
    spec.program = python;
    spec.args = {"-c", probeScript()};
    const auto onLine = [&](platform::OutputStream stream, std::string_view line) {
        if (stream == platform::OutputStream::Out && !line.empty()) {
            missing.emplace_back(line);
        }
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    const auto ran = platform::runPiped(spec, onLine, deadline, stop);
    if (!ran) {
        return std::unexpected(ran.error());
    }
    if (ran->ending != platform::Ending::Exited) {
        return fail("the Python did not answer in time");
    }
    if (ran->exitStatus != 0) {
        return fail("exit status " + std::to_string(ran->exitStatus));
    }
    return missing;
}

}  // namespace velnarod::check
