#include "platform/environment.h"
#include "platform/user_dirs.h"

namespace velnarod::platform {

Result<std::string> userConfigDir() {
    std::string dir = getEnvOrEmpty("XDG_CONFIG_HOME");
    if (!dir.empty()) {
        if (dir.front() != '/') {
            return fail("path in $XDG_CONFIG_HOME is relative");
        }
        return dir;
    }
    dir = getEnvOrEmpty("HOME");
    if (dir.empty()) {
        return fail("neither $XDG_CONFIG_HOME nor $HOME are defined");
    }
    return dir + "/.config";
}

Result<std::string> userHomeDir() {
    std::string dir = getEnvOrEmpty("HOME");
    if (dir.empty()) {
        return fail("$HOME is not defined");
    }
    return dir;
}

std::string tempDir() {
    std::string dir = getEnvOrEmpty("TMPDIR");
    return dir.empty() ? "/tmp" : dir;
}

}  // namespace velnarod::platform
