#pragma once

#include "error.h"

#include <string>

namespace velnarod::services {

// The user's folders, as UTF-8 text with the platform's separators. They
// come from the environment (on Windows from Qt's copy of it, which the
// start-up keeps in step), so that a test or a portable set-up can move them.

// "<%AppData%>\velnarod" on Windows; "$XDG_CONFIG_HOME/velnarod" (an absolute
// one), else "$HOME/.config/velnarod" elsewhere. When that folder cannot be
// named: "<home>/.velnarod", else ".velnarod" in the current folder.
std::string configDir();

// configDir()'s "config.json".
std::string configFile();

// "<home>/Documents/Velnarod", else configDir()'s "output".
std::string defaultOutputDir();

// The home folder: %USERPROFILE% on Windows, $HOME elsewhere.
Result<std::string> userHomeDir();

// The system's folder for temporary files, without a trailing separator.
std::string tempDir();

// Joins two path elements with the platform's separator.
std::string joinPath(const std::string& folder, const std::string& name);

}  // namespace velnarod::services
