#pragma once

// What the program learns of a Python on the student's computer: a short
// script it runs in that Python prints one line of JSON, and the reader
// below turns the line into facts the program decides on.

#include "error.h"

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velnarod::check {

// What the preview, the check and their kernel need in a Python.
inline constexpr std::array<std::string_view, 3> kJupyterModules = {"notebook", "nbclient",
                                                                    "ipykernel"};
// The oldest Python whose Jupyter the program works with.
inline constexpr int kMinimumMajor = 3;
inline constexpr int kMinimumMinor = 8;
// Longer output is no probe's answer.
inline constexpr std::size_t kMaxProbeOutputBytes = 64 * 1024;

struct PythonProbe {
    std::string version;  // as the Python gave it, "3.12.10"
    int major = 0;
    int minor = 0;
    std::string executable;  // sys.executable; may be empty in embedded Pythons
    // Every name of kJupyterModules; true when the module can be imported.
    std::map<std::string, bool, std::less<>> modules;

    // Old enough never to have the modules a new Jupyter needs.
    bool tooOld() const;
    // The names of kJupyterModules it lacks, in that order.
    std::vector<std::string> missingModules() const;
    // New enough and with every module.
    bool usable() const { return !tooOld() && missingModules().empty(); }
};

// The script for "python -I -c": it prints the one line, without importing
// the modules it looks for (importing notebook alone takes seconds).
std::string pythonProbeScript();

// The answer in a probe's standard output: the last line that is not blank
// must be a JSON object with a version "MAJOR.MINOR[...]" of digits, a string
// executable and a modules object; a module not named or not true counts as
// missing. Fails with ErrorKind::InvalidReply on anything else.
Result<PythonProbe> readPythonProbe(std::string_view output);

// The interpreters in the output of the Windows launcher's "py -0p", in its
// order: each line " -V:3.12 *   C:\...\python.exe" (or the older
// " -3.12-64 *  C:\..."), the marker of the default optional. Lines that
// name no path are skipped.
std::vector<std::string> readLauncherList(std::string_view output);

}  // namespace velnarod::check
