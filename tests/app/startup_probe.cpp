// A stand-in for velnarod: the real start-up sequence, whose window step only
// logs what the window would have been given. It exits by itself, so tests
// can run it, restart and all, and look at everything it did.
//   PROBE_WINDOW_ERROR  when set, the window step fails with that text

#include "config/config.h"
#include "i18n/i18n.h"
#include "log.h"
#include "platform/environment.h"
#include "startup/font_setup.h"
#include "startup/python_environment.h"
#include "startup/sequence.h"
#include "startup_host.h"

using namespace velnarod;

namespace {

Status reportWindow(config::Config& cfg) {
    log::printf("window: language=%s title=%s font=%s marker=%s python=%s", cfg.GetLanguage(),
                i18n::T("app.title"), platform::getEnv(startup::kFontFileVariable).value_or(""),
                platform::getEnv(startup::kSetupMarkerVariable).value_or(""),
                platform::getEnv(startup::kPythonDirVariable).value_or(""));
    if (const std::string error = platform::getEnv("PROBE_WINDOW_ERROR").value_or("");
        !error.empty()) {
        return fail(error);
    }
    return {};
}

}  // namespace

int main() {
    services::StartupHost host;
    return startup::runStartup(host, reportWindow);
}
