/*
 * Names the origin of a found Python and picks from the list of found ones. Both searches return
 * the first match, so the caller's order of the list decides which Python wins.
 */
#include "check/found_python.h"

namespace velnarod::check {

std::string originKey(PythonOrigin origin) {
    switch (origin) {
    case PythonOrigin::ProgramFolder:
        return "python.origin.programFolder";
    case PythonOrigin::Chosen:
        return "python.origin.chosen";
    case PythonOrigin::OwnEnvironment:
        return "python.origin.ownEnvironment";
    case PythonOrigin::Registry:
        return "python.origin.registry";
    case PythonOrigin::Launcher:
        return "python.origin.launcher";
    case PythonOrigin::Conda:
        return "python.origin.conda";
    // Leaves the switch for the return below it, which also gives a value for an origin that has
    // no case here.
    case PythonOrigin::SearchPath:
        break;
    }
    return "python.origin.searchPath";
}

std::optional<FoundPython> firstUsable(const std::vector<FoundPython>& found) {
    for (const FoundPython& python : found) {
        if (python.usable()) {
            return python;
        }
    }
    return std::nullopt;
}

std::string setupBase(const std::vector<FoundPython>& found) {
    for (const FoundPython& python : found) {
        if (python.lacksOnlyModules()) {
            return python.candidate.interpreter;
        }
    }
    return {};
}

}  // namespace velnarod::check
