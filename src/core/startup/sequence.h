#pragma once

#include "config/config.h"
#include "error.h"

#include <functional>
#include <string_view>

namespace velnarod::startup {

class Host;

// Empty until font discovery has run in this chain of processes; "completed"
// in the copy that the restart starts.
inline constexpr std::string_view kSetupMarkerVariable = "VELNAROD_FONT_SETUP";

// Shows the main window and returns when it has been closed.
using WindowStep = std::function<Status(config::Config&)>;

// The whole start-up, in order: font discovery with its one-time restart, the
// Python check, the configuration, the English fallback, the message
// catalogue and finally the window. Gives the process's exit status; fatal
// failures end the process on the spot with status 1.
int runStartup(Host& host, const WindowStep& runWindow);

// Switches a Chinese configuration to English in the restarted copy when no
// font for Chinese reached it. Returns whether it did.
bool applyEnglishFallback(const Host& host, std::string_view marker, config::Config& cfg);

}  // namespace velnarod::startup
