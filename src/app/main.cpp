// Velnarod's entry. The program reads no command-line arguments; it is steered
// by its configuration file and a few environment variables.

#include "app.h"
#include "startup/sequence.h"

int main() {
    return velnarod::startup::runStartup(velnarod::gui::Run);
}
