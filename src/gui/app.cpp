#include "app.h"

namespace velnarod::gui {

Status Run(config::Config& /*cfg*/) { return {}; }

} // namespace velnarod::gui
