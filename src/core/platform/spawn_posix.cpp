#include "platform/spawn_posix.h"

#include "ascii.h"
#include "platform/process.h"

#include <csignal>
#include <cstring>

#include <sys/wait.h>

namespace velnarod::platform {

CStringArray::CStringArray(std::vector<std::string> items) : items_(std::move(items)) {
    for (std::string& item : items_) {
        pointers_.push_back(item.data());
    }
    pointers_.push_back(nullptr);
}

void resetChildSignals(posix_spawnattr_t* attr, short flags) {
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(attr, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int sig : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD}) {
        sigaddset(&defaults, sig);
    }
    posix_spawnattr_setsigdefault(attr, &defaults);
    posix_spawnattr_setflags(
        attr, static_cast<short>(POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | flags));
}

Result<int> decodeWaitStatus(int status) {
    if (WIFSIGNALED(status)) {
        const int sig = WTERMSIG(status);
        const char* name = ::strsignal(sig);
        return fail("signal: " +
                    asciiLower(name != nullptr ? name : "signal " + std::to_string(sig)));
    }
    return WEXITSTATUS(status);
}

}  // namespace velnarod::platform
