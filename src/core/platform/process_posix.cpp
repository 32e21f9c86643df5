/*
 * Starts child processes through posix_spawn, waits for them, and answers questions about program
 * paths. Both public starts go through spawn, which wires the streams and signal settings before
 * handing over to spawnProgram; runAndWait then waits in the caller, while startDetached leaves
 * the wait to a background thread. Either way the child is reaped by waitFor.
 */
#include "platform/environment.h"
#include "platform/process.h"
#include "platform/spawn_posix.h"
#include "platform/spawn_setup_posix.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace velnarod::platform {
namespace {

// The regular-file test matters because directories usually carry the execute bit too and would
// pass access alone.
bool isExecutableFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

Result<pid_t> spawn(const ProcessSpec& spec, bool detached) {
    SpawnSetup setup;
    posix_spawn_file_actions_t* actions = setup.actions();
    // File actions run in the child, so this process's own descriptors stay untouched. Descriptors
    // without an action here are inherited as they are.
    if (spec.streams != Streams::Inherit) {
        posix_spawn_file_actions_addopen(actions, 0, "/dev/null", O_RDONLY, 0);
    }
    if (spec.streams == Streams::NullDevice) {
        posix_spawn_file_actions_addopen(actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(actions, 2, "/dev/null", O_WRONLY, 0);
    }
    // A detached child gets its own session, so that a terminal's Ctrl+C
    // or hang-up aimed at us does not end it.
    short flags = 0;
    if (detached) {
#ifdef POSIX_SPAWN_SETSID
        flags = POSIX_SPAWN_SETSID;
#else
        // Without session support the child at least gets its own process group, which a
        // terminal's Ctrl+C for our group does not reach.
        flags = POSIX_SPAWN_SETPGROUP;
#endif
    }
    resetChildSignals(setup.attributes(), flags);
    return spawnProgram(spec.program, spec.args, spec.environment, setup.actions(),
                        setup.attributes());
}

Result<int> waitFor(pid_t pid) {
    int status = 0;
    // A signal handled in this process can interrupt the wait; the child is still running then, so
    // the call is repeated.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return fail(std::string("wait: ") + std::strerror(errno));
        }
    }
    return decodeWaitStatus(status);
}

}  // namespace

bool namesAPath(const std::string& program) {
    return program.find('/') != std::string::npos;
}

Result<int> runAndWait(const ProcessSpec& spec) {
    const Result<pid_t> pid = spawn(spec, false);
    if (!pid) {
        return std::unexpected(pid.error());
    }
    return waitFor(*pid);
}

Status startDetached(const ProcessSpec& spec) {
    const Result<pid_t> pid = spawn(spec, true);
    if (!pid) {
        return std::unexpected(pid.error());
    }
    // Nobody cares about its end, but it must not linger as a zombie while we run.
    std::thread([child = *pid] { (void)waitFor(child); }).detach();
    return {};
}

Result<std::string> executablePath() {
    std::string buf(256, '\0');
    for (;;) {
        // readlink adds no terminator and cuts a long path short without an error. A result that
        // fills the buffer is therefore retried at double size: a path of exactly 256 bytes is
        // read again with room for 512.
        const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
        if (n < 0) {
            return fail(std::string("readlink /proc/self/exe: ") + std::strerror(errno));
        }
        if (static_cast<std::size_t>(n) < buf.size()) {
            buf.resize(static_cast<std::size_t>(n));
            return buf;
        }
        buf.resize(buf.size() * 2);
    }
}

std::optional<std::string> findOnSearchPath(const std::string& name) {
    if (name.empty()) {
        return std::nullopt;
    }
    // A name with a slash is checked as it stands and never combined with PATH entries.
    if (namesAPath(name)) {
        return isExecutableFile(name) ? std::optional(name) : std::nullopt;
    }
    const std::string path = getEnvOrEmpty("PATH");
    std::string_view rest = path;
    // With "/usr/bin::/bin" the rounds see "/usr/bin", an empty entry and "/bin". The views point
    // into path, which must stay alive and unchanged during the loop.
    while (!rest.empty()) {
        const std::size_t colon = rest.find(':');
        const std::string_view dir = rest.substr(0, colon);
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        // An empty entry would mean the working folder; a program is never
        // picked up from wherever we happen to stand.
        if (dir.empty()) {
            continue;
        }
        std::string candidate = std::string(dir) + "/" + name;
        if (isExecutableFile(candidate)) {
            return candidate;
        }
    }
    return std::nullopt;
}

bool mayExist(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        return true;
    }
    // ENOTDIR means that a parent in the path is not a folder, so the path cannot exist. A refusal
    // such as EACCES proves nothing and counts as present.
    return errno != ENOENT && errno != ENOTDIR;
}

}  // namespace velnarod::platform
