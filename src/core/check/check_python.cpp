/*
 * Builds the command-line arguments and the probe script for running Python.
 */
#include "check/check_python.h"

namespace velnarod::check {

std::vector<std::string> isolatedPython(std::vector<std::string> args) {
    args.insert(args.begin(), "-I");
    return args;
}

std::string missingModulesProbe() {
    std::string names;
    for (const std::string& module : kRunnerModules) {
        // The comma after each name keeps the Python list a tuple even with a single module.
        names += "'" + module + "',";
    }
    return "import importlib.util\n"
           "for name in (" +
           names +
           "):\n"
           "    if importlib.util.find_spec(name) is None:\n"
           "        print(name)\n";
}

}  // namespace velnarod::check
