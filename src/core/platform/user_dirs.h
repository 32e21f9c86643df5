#pragma once

#include "error.h"

#include <string>

namespace velnarod::platform {

// The per-user configuration directory: %AppData% on Windows;
// $XDG_CONFIG_HOME, else $HOME/.config elsewhere.
Result<std::string> userConfigDir();

// The user's home directory: %USERPROFILE% on Windows, $HOME elsewhere.
Result<std::string> userHomeDir();

// The system's folder for temporary files.
std::string tempDir();

}  // namespace velnarod::platform
