#pragma once

// The module that holds the libcurl transport (Linux). The program links no
// HTTP library; newHttpTransport loads this module at the first request.

#include "error.h"
#include "platform/http_transport.h"

#include <string>
#include <vector>

namespace velnarod::platform {

using HttpTransportFactory = HttpTransport* (*)();

// Where the module may be, best first: where the installation puts it
// relative to the program, beside the program, then the bare name for the
// loader's own search (the build tree's run path).
std::vector<std::string> httpModuleCandidates();

// The factory of the first path that loads. A module is never unloaded:
// transports made by it may live until the end.
Result<HttpTransportFactory> loadHttpModule(const std::vector<std::string>& paths);

}  // namespace velnarod::platform
