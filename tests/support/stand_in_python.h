#pragma once

#include <string>

namespace velnarod::test {

// What a stand-in Python (tests/support/fake_python.cpp) answers to the
// program's probe: `version`, with notebook and ipykernel, and nbclient when
// asked.
std::string pythonProbeAnswer(const std::string& version, bool nbclient = true);

// Copies the stand-in program `standIn` to `path`, with `answer` beside it
// (without one it fails when asked); the path in the platform's separators.
std::string installStandInPython(const std::string& standIn, const std::string& path,
                                 const std::string& answer);

}  // namespace velnarod::test
