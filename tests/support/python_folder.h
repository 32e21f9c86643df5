#pragma once

// A Python for the tests that run notebooks: the system's interpreter
// (Debian's, with python3-nbclient and python3-ipykernel) in a folder laid
// out as the program keeps its own.

#include "support/scoped_env.h"
#include "support/temp_dir.h"

#include <string>

namespace velnarod::test {

// "python/bin/python3" in a fresh folder, a link to /usr/bin/python3, named
// by VELNAROD_PYTHON_DIR while the object lives.
struct PythonFolder {
    PythonFolder();

    TempDir dir;
    std::string home;
    std::string interpreter;
    ScopedEnv variable;
};

// Writes the smallest wheel pip accepts for a module `name` (its __init__
// sets ANSWER = 42), version 1.0, into `folder`.
void writeDemoWheel(const std::string& folder, const std::string& name);

// Whether the process is gone (or only a zombie nobody reaps), waiting a few
// seconds for it to go.
bool processGone(int pid);

}  // namespace velnarod::test
