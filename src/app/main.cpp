// Velnarod's entry. The program reads no command-line arguments; it is steered
// by its configuration file and a few environment variables.

#include "app.h"
#include "memory_policy.h"
#include "startup/sequence.h"
#include "startup_host.h"

// A Windows window program starts in Qt's entry point, which calls main under
// the name this header gives it.
#include <QtGui/qwindowdefs.h>

int main(int, char**) {  // the arguments are not read
    velnarod::services::returnLargeBlocksWhenFreed();
    velnarod::services::StartupHost host;
    return velnarod::startup::runStartup(host, velnarod::gui::Run);
}
