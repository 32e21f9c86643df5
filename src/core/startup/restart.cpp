#include "startup/restart.h"

#include "log.h"
#include "platform/process.h"

namespace velnarod::startup {

void restartApp() {
    const Result<std::string> exe = platform::executablePath();
    if (!exe) {
        log::fatalf("Failed to get executable path: %v", exe.error().text());
    }
    // No environment given: the copy gets ours whole, which by now carries the
    // font file and the set-up marker.
    const platform::ProcessSpec copy{.program = *exe, .args = {}};
    if (auto ran = platform::runToSuccess(copy); !ran) {
        log::fatalf("Failed to restart application: %v", ran.error().text());
    }
}

}  // namespace velnarod::startup
