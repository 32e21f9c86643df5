#pragma once

#include "config/config.h"
#include "error.h"

namespace velnarod::gui {

// Shows the main window and runs the event loop until it is closed.
Status Run(config::Config& cfg);

} // namespace velnarod::gui
