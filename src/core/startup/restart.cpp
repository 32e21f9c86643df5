#include "startup/restart.h"

#include "log.h"
#include "startup/host.h"

namespace velnarod::startup {

void restartApp(Host& host) {
    const Result<std::string> exe = host.executablePath();
    if (!exe) {
        log::fatalf("Failed to get executable path: %v", exe.error().text());
    }
    // No environment given: the copy gets ours whole, which by now carries the
    // font file and the set-up marker.
    if (auto ran = host.runToSuccess(*exe, {}, false); !ran) {
        log::fatalf("Failed to restart application: %v", ran.error().text());
    }
}

}  // namespace velnarod::startup
