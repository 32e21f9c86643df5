#include "startup/sequence.h"

#include "i18n/i18n.h"
#include "log.h"
#include "startup/font_setup.h"
#include "startup/host.h"
#include "startup/python_environment.h"
#include "startup/restart.h"

#include <cstdlib>

namespace velnarod::startup {

bool applyEnglishFallback(const Host& host, std::string_view marker, config::Config& cfg) {
    // Cheapest first: the system language is only asked for when it can matter.
    if (marker != "completed" || !interfaceFontFile(host).empty() ||
        systemLanguage(host) != "zh_CN" || cfg.GetLanguage() != "zh_CN") {
        return false;
    }
    log::println("No Chinese font available, falling back to English");
    if (auto saved = cfg.SetLanguage("en_US"); !saved) {
        log::printf("Failed to save the configuration: %v", saved.error().text());
    }
    return true;
}

int runStartup(Host& host, const WindowStep& runWindow) {
    // Read once: what this process decides must not change if it is set later.
    const std::string marker = host.getEnv(kSetupMarkerVariable);
    // A window program on Windows has no console: the lines must be findable.
    host.startLogFile();

    if (marker.empty() && handleFontSetup(host).restartNeeded) {
        host.setEnv(kSetupMarkerVariable, "completed");
        restartApp(host);
        return EXIT_SUCCESS;  // the copy showed the window and ended well
    }

    if (auto checked = checkEnvironment(host); !checked) {
        log::printf("Environment check warning: %v", checked.error().text());
    }

    const Result<config::Config*> cfg = host.loadConfig();
    if (!cfg) {
        log::fatalf("Failed to initialize config: %v", cfg.error().text());
    }
    config::Config& config = **cfg;

    applyEnglishFallback(host, marker, config);

    if (auto initialised = i18n::Init(config.GetLanguage(), host.systemLanguage()); !initialised) {
        log::printf("Failed to initialize i18n: %v", initialised.error().text());
    }

    if (auto ran = runWindow(config); !ran) {
        log::fatalf("Application error: %v", ran.error().text());
    }
    return EXIT_SUCCESS;
}

}  // namespace velnarod::startup
