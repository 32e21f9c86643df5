#include "platform/piped_process.h"
#include "platform/process.h"
#include "platform/spawn_posix.h"
#include "platform/spawn_setup_posix.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace velnarod::platform {
namespace {

using Clock = std::chrono::steady_clock;

// How long a child asked to end may tidy up (a runner shutting down its
// kernel) before its whole group is killed.
constexpr auto kGracePeriod = std::chrono::seconds(3);

class Fd {
public:
    Fd() = default;
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    void adopt(int fd) {
        reset();
        fd_ = fd;
    }
    int get() const { return fd_; }
    void reset() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

struct Pipe {
    Fd read;
    Fd write;
};

Status openPipe(Pipe& pipe) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        return fail(std::string("pipe: ") + std::strerror(errno));
    }
    ::fcntl(fds[0], F_SETFL, ::fcntl(fds[0], F_GETFL) | O_NONBLOCK);
    pipe.read.adopt(fds[0]);
    pipe.write.adopt(fds[1]);
    return {};
}

Result<pid_t> spawnPiped(const PipedSpec& spec, int out, int err) {
    SpawnSetup setup;
    posix_spawn_file_actions_t* actions = setup.actions();
    posix_spawn_file_actions_addopen(actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(actions, out, 1);
    posix_spawn_file_actions_adddup2(actions, err, 2);
    if (!spec.workingDirectory.empty()) {
        posix_spawn_file_actions_addchdir_np(actions, spec.workingDirectory.c_str());
    }
    posix_spawnattr_setpgroup(setup.attributes(), 0);  // a group of its own, to end as a whole
    resetChildSignals(setup.attributes(), POSIX_SPAWN_SETPGROUP);
    return spawnProgram(spec.program, spec.args, spec.environment, setup.actions(),
                        setup.attributes());
}

// The child's output as it arrives; a stream is done at its end of file.
class Reader {
public:
    Reader(int out, int err) : fds_{out, err} {}

    bool done() const { return fds_[0] < 0 && fds_[1] < 0; }

    // Waits up to `wait` for output and hands on what came.
    void pump(std::chrono::milliseconds wait, const LineHandler& onLine) {
        std::array<pollfd, 2> polls{};
        for (std::size_t i = 0; i < 2; ++i) {
            polls[i] = {fds_[i], POLLIN, 0};  // a negative fd is skipped
        }
        if (::poll(polls.data(), polls.size(), static_cast<int>(wait.count())) <= 0) {
            return;
        }
        for (std::size_t i = 0; i < 2; ++i) {
            if (polls[i].revents != 0) {
                drain(i, onLine);
            }
        }
    }

    // Everything still buffered in the pipes, without waiting for more: once
    // the child is gone, a grandchild may keep a pipe open forever.
    void finish(const LineHandler& onLine) {
        for (std::size_t i = 0; i < 2; ++i) {
            if (fds_[i] >= 0) {
                drain(i, onLine);
            }
            splitters_[i].finish(onLine);
        }
    }

private:
    void drain(std::size_t i, const LineHandler& onLine) {
        char buf[65536];
        for (;;) {
            const ssize_t n = ::read(fds_[i], buf, sizeof buf);
            if (n > 0) {
                splitters_[i].feed(std::string_view(buf, static_cast<std::size_t>(n)), onLine);
                continue;
            }
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n == 0 || errno != EAGAIN) {
                fds_[i] = -1;  // end of file (the descriptor itself is closed by its owner)
            }
            return;
        }
    }

    std::array<int, 2> fds_;
    std::array<LineSplitter, 2> splitters_{LineSplitter(OutputStream::Out),
                                           LineSplitter(OutputStream::Err)};
};

// Asks the group to end, then kills whatever is left of it.
int endGroup(pid_t pid) {
    ::kill(-pid, SIGTERM);
    const auto until = Clock::now() + kGracePeriod;
    int status = 0;
    while (Clock::now() < until) {
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            ::kill(-pid, SIGKILL);  // stragglers of the group
            return status;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(-pid, SIGKILL);
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

}  // namespace

Result<PipedResult> runPiped(const PipedSpec& spec, const LineHandler& onLine,
                             Clock::time_point deadline, std::stop_token stop) {
    Pipe out;
    Pipe err;
    if (auto opened = openPipe(out); !opened) {
        return std::unexpected(opened.error());
    }
    if (auto opened = openPipe(err); !opened) {
        return std::unexpected(opened.error());
    }
    const Result<pid_t> pid = spawnPiped(spec, out.write.get(), err.write.get());
    if (!pid) {
        return std::unexpected(pid.error());
    }
    out.write.reset();
    err.write.reset();
    Reader reader(out.read.get(), err.read.get());
    for (;;) {
        reader.pump(std::chrono::milliseconds(50), onLine);
        if (stop.stop_requested() || Clock::now() >= deadline) {
            const Ending ending = stop.stop_requested() ? Ending::Stopped : Ending::TimedOut;
            endGroup(*pid);
            reader.finish(onLine);
            return PipedResult{ending, 0};
        }
        int status = 0;
        if (::waitpid(*pid, &status, WNOHANG) == *pid) {
            reader.finish(onLine);
            const Result<int> code = decodeWaitStatus(status);
            if (!code) {
                return std::unexpected(code.error());
            }
            return PipedResult{Ending::Exited, *code};
        }
    }
}

}  // namespace velnarod::platform
