#include "ascii.h"
#include "platform/environment.h"
#include "platform/process.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace velnarod::platform {
namespace {

// NULL-terminated char* arrays for exec, backed by their own strings.
class CStringArray {
public:
    explicit CStringArray(std::vector<std::string> items) : items_(std::move(items)) {
        for (std::string& item : items_) {
            pointers_.push_back(item.data());
        }
        pointers_.push_back(nullptr);
    }
    char** data() { return pointers_.data(); }

private:
    std::vector<std::string> items_;
    std::vector<char*> pointers_;
};

// The spawn attributes and file actions of one start, released together.
class SpawnSetup {
public:
    SpawnSetup(Streams streams, bool detached) {
        posix_spawn_file_actions_init(&actions_);
        posix_spawnattr_init(&attr_);
        if (streams != Streams::Inherit) {
            posix_spawn_file_actions_addopen(&actions_, 0, "/dev/null", O_RDONLY, 0);
        }
        if (streams == Streams::NullDevice) {
            posix_spawn_file_actions_addopen(&actions_, 1, "/dev/null", O_WRONLY, 0);
            posix_spawn_file_actions_addopen(&actions_, 2, "/dev/null", O_WRONLY, 0);
        }
        resetSignals(detached);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions_);
        posix_spawnattr_destroy(&attr_);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    const posix_spawn_file_actions_t* actions() const { return &actions_; }
    const posix_spawnattr_t* attributes() const { return &attr_; }

private:
    // A child must not inherit our blocked or ignored signals; a detached one
    // also gets its own session so that a terminal's Ctrl+C or hang-up aimed at
    // us does not end it.
    void resetSignals(bool detached) {
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigmask(&attr_, &none);
        sigset_t defaults;
        sigemptyset(&defaults);
        for (int sig : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD}) {
            sigaddset(&defaults, sig);
        }
        posix_spawnattr_setsigdefault(&attr_, &defaults);
        short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
        if (detached) {
#ifdef POSIX_SPAWN_SETSID
            flags |= POSIX_SPAWN_SETSID;
#else
            flags |= POSIX_SPAWN_SETPGROUP;
#endif
        }
        posix_spawnattr_setflags(&attr_, flags);
    }

    posix_spawn_file_actions_t actions_;
    posix_spawnattr_t attr_;
};

bool isExecutableFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

Result<pid_t> spawn(const ProcessSpec& spec, bool detached) {
    const Result<std::string> path = resolveProgram(spec.program);
    if (!path) {
        return std::unexpected(path.error());
    }
    std::vector<std::string> argv{spec.program};
    argv.insert(argv.end(), spec.args.begin(), spec.args.end());
    CStringArray args(std::move(argv));
    std::optional<CStringArray> env;
    if (spec.environment) {
        env.emplace(*spec.environment);
    }
    SpawnSetup setup(spec.streams, detached);
    pid_t pid = 0;
    const int err = ::posix_spawn(&pid, path->c_str(), setup.actions(), setup.attributes(),
                                  args.data(), env ? env->data() : environ);
    if (err != 0) {
        return fail("start " + *path + ": " + std::strerror(err));
    }
    return pid;
}

std::string signalName(int sig) {
    const char* name = ::strsignal(sig);
    return asciiLower(name != nullptr ? name : "signal " + std::to_string(sig));
}

Result<int> waitFor(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return fail(std::string("wait: ") + std::strerror(errno));
        }
    }
    if (WIFSIGNALED(status)) {
        return fail("signal: " + signalName(WTERMSIG(status)));
    }
    return WEXITSTATUS(status);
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
    if (namesAPath(name)) {
        return isExecutableFile(name) ? std::optional(name) : std::nullopt;
    }
    const std::string path = getEnvOrEmpty("PATH");
    std::string_view rest = path;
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
    return errno != ENOENT && errno != ENOTDIR;
}

}  // namespace velnarod::platform
