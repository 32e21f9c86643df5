// Velnarod's entry: the start-up sequence. The program reads no command-line
// arguments; it is steered by its configuration file and a few environment
// variables.

#include "app.h"
#include "config/config.h"
#include "log.h"
#include "platform/environment.h"

#include <cstdlib>

using namespace velnarod;

int main() {
    // The set-up marker is read once; later changes in this process do not count.
    const std::string marker = platform::getEnvOrEmpty("VELNAROD_FONT_SETUP");
    (void)marker;

    auto cfg = config::NewConfig();
    if (!cfg) {
        log::fatalf("Failed to initialize config: %v", cfg.error().text());
    }

    if (auto ran = gui::Run(**cfg); !ran) {
        log::fatalf("Application error: %v", ran.error().text());
    }
    return EXIT_SUCCESS;
}
