/*
 * Does the shared work of a posix_spawn start: resolving the program, building the argument and
 * environment arrays, resetting signals and decoding the final status. A caller runs
 * resetChildSignals on its attributes before passing them to spawnProgram, and later feeds the
 * waitpid status to decodeWaitStatus.
 */
#include "platform/spawn_posix.h"

#include "ascii.h"
#include "platform/process.h"

#include <csignal>
#include <cstring>

#include <sys/wait.h>

extern char** environ;

namespace velnarod::platform {

// The pointers are taken after the strings have reached their final place, since moving a short
// string can change its address.
CStringArray::CStringArray(std::vector<std::string> items) : items_(std::move(items)) {
    for (std::string& item : items_) {
        pointers_.push_back(item.data());
    }
    pointers_.push_back(nullptr);
}

Result<pid_t> spawnProgram(const std::string& program, const std::vector<std::string>& args,
                           const std::optional<std::vector<std::string>>& environment,
                           const posix_spawn_file_actions_t* actions,
                           const posix_spawnattr_t* attr) {
    const Result<std::string> path = resolveProgram(program);
    if (!path) {
        return std::unexpected(path.error());
    }
    // The child sees the name as it was given in argv[0], while the resolved path selects the
    // file.
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    CStringArray argArray(std::move(argv));
    std::optional<CStringArray> env;
    if (environment) {
        env.emplace(*environment);
    }
    pid_t pid = 0;
    const int err = ::posix_spawn(&pid, path->c_str(), actions, attr, argArray.data(),
                                  env ? env->data() : environ);
    // posix_spawn returns the error number itself, so errno is not consulted.
    if (err != 0) {
        return fail("start " + *path + ": " + std::strerror(err));
    }
    return pid;
}

void resetChildSignals(posix_spawnattr_t* attr, short flags) {
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(attr, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    // Ignored signals stay ignored across exec unless they are reset to their default here.
    for (int sig : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD}) {
        sigaddset(&defaults, sig);
    }
    posix_spawnattr_setsigdefault(attr, &defaults);
    // The mask and defaults set above take effect only through these flags. The call replaces the
    // whole flag set, so extra flags must come in as the parameter.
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
