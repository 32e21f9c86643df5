/*
 * Derives the user's folders from environment variables: a missing configuration or home folder is
 * an error, while the temporary folder has a fixed default.
 */
#include "platform/environment.h"
#include "platform/user_dirs.h"

namespace velnarod::platform {

Result<std::string> userConfigDir() {
    std::string dir = getEnvOrEmpty("XDG_CONFIG_HOME");
    if (!dir.empty()) {
        // A relative value is an error; it does not fall through to $HOME.
        if (dir.front() != '/') {
            return fail("path in $XDG_CONFIG_HOME is relative");
        }
        return dir;
    }
    Result<std::string> home =
        getEnvOrFail("HOME", "neither $XDG_CONFIG_HOME nor $HOME are defined");
    // An error from the lookup is returned unchanged; "/home/u" becomes "/home/u/.config".
    if (home) {
        *home += "/.config";
    }
    return home;
}

Result<std::string> userHomeDir() {
    return getEnvOrFail("HOME", "$HOME is not defined");
}

std::string tempDir() {
    std::string dir = getEnvOrEmpty("TMPDIR");
    return dir.empty() ? "/tmp" : dir;
}

}  // namespace velnarod::platform
