#pragma once

// The Pythons found on the student's computer, in the order the program
// prefers them, and the one it uses.

#include "check/python_probe.h"
#include "error.h"

#include <optional>
#include <string>
#include <vector>

namespace velnarod::check {

// Where a Python was found. The order is the order of preference.
enum class PythonOrigin {
    ProgramFolder,   // "python" beside the program, or VELNAROD_PYTHON_DIR
    Chosen,          // picked by the user in Settings
    OwnEnvironment,  // the program's own environment, made by the set-up
    Registry,        // registered with Windows by its installer
    Launcher,        // listed by the Windows launcher "py"
    Conda,           // an Anaconda, Miniconda or Miniforge in its usual folder
    SearchPath,      // on the executable search path
};

struct PythonCandidate {
    std::string interpreter;  // its path, as the user reads it
    PythonOrigin origin = PythonOrigin::SearchPath;
};

struct FoundPython {
    PythonCandidate candidate;
    // What the Python said of itself, or why it said nothing useful.
    Result<PythonProbe> probe = std::unexpected(Error("not probed"));

    bool usable() const { return probe && probe->usable(); }
    // New enough, and only modules are missing: a set-up can build on it.
    bool lacksOnlyModules() const { return probe && !probe->tooOld() && !probe->usable(); }
};

// The catalogue key that names an origin for the user ("python.origin.registry").
std::string originKey(PythonOrigin origin);

// The first usable Python in `found`.
std::optional<FoundPython> firstUsable(const std::vector<FoundPython>& found);

// What a set-up should build on: the first Python that lacks only modules;
// empty when there is none.
std::string setupBase(const std::vector<FoundPython>& found);

}  // namespace velnarod::check
