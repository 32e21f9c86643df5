#pragma once

// Where Pythons live on a student's computer: what the finder probes, in the
// order the program prefers them.

#include "check/found_python.h"

#include <vector>

#include <QString>
#include <QStringList>

namespace velnarod::services {

struct PythonPlaces {
    // The folder beside the program, the Settings choice, the program's own
    // environment and, on Windows, the registered Pythons.
    std::vector<check::PythonCandidate> first;
    // Whether the Windows launcher "py" is asked for its list (it comes
    // between `first` and `rest`); its path when so.
    QString launcher;
    // Conda's usual folders, then the search path.
    std::vector<check::PythonCandidate> rest;
};

// The places that hold an interpreter now. `chosen` (the Settings choice) is
// listed even when it is gone, so that the user learns why it is not used.
PythonPlaces pythonPlaces(const QString& chosen);

// The interpreters registered with Windows (HKEY_CURRENT_USER and
// HKEY_LOCAL_MACHINE, both registry views) under "Software\Python", every
// company; nothing elsewhere.
QStringList registeredPythons();

// The interpreters named on the search path, in its order, leaving out the
// Store's aliases under a "WindowsApps" folder.
QStringList pythonsOnSearchPath();

// Each interpreter once, the first place it was found. Two paths are the
// same Python when they reach the same file; an interpreter of a virtual
// environment is one by its own path (it is usually a link to the Python it
// was made from, which has other modules).
std::vector<check::PythonCandidate>
withoutDuplicates(const std::vector<check::PythonCandidate>& candidates);

}  // namespace velnarod::services
