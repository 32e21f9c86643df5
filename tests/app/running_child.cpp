/*
 * Runs a program as a child process and follows it through its standard error file and waitpid.
 * The constructor starts it; ended() polls and wait() blocks, and both set reaped_, after which
 * the pid is neither waited for nor killed again, since the system may reuse it. The free
 * functions read /proc to find a process's children and its first environment.
 */
#include "running_child.h"

#include "support/child_process.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include <sys/wait.h>

namespace velnarod::test {

RunningChild::RunningChild(const std::string& program,
                           const std::map<std::string, std::string>& env) {
    pid_ = spawnChild(program, {}, env, {{}, {}, fileStream(capture_.file("err"))});
    if (pid_ < 0) {
        throw std::runtime_error("cannot start " + program);
    }
}

RunningChild::~RunningChild() {
    // The children go first: once pid_ is dead they get a new parent, and childrenOf(pid_) no
    // longer finds them.
    if (!reaped_) {
        // A restarted copy would outlive its launcher and keep a window open.
        for (const pid_t child : childrenOf(pid_)) {
            ::kill(child, SIGKILL);
        }
        ::kill(pid_, SIGKILL);
        wait();
    }
}

std::string RunningChild::err() const {
    std::error_code ec;
    return std::filesystem::exists(capture_.file("err"), ec) ? readWholeFile(capture_.file("err"))
                                                             : std::string();
}

bool RunningChild::ended() {
    if (reaped_) {
        return true;
    }
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) != pid_) {
        return false;
    }
    reaped_ = true;
    // After a signal status_ stays empty, which wait() passes on as no exit status.
    if (WIFEXITED(status)) {
        status_ = WEXITSTATUS(status);
    }
    return true;
}

bool RunningChild::waitForErr(const std::string& text) {
    for (int i = 0; i < 3000; ++i) {  // a minute at most
        if (err().find(text) != std::string::npos) {
            return true;
        }
        if (ended()) {
            // Read once more: the text may have arrived between the search above and the child's
            // end.
            return err().find(text) != std::string::npos;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

std::optional<int> RunningChild::wait() {
    if (!reaped_) {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        reaped_ = true;
        if (WIFEXITED(status)) {
            status_ = WEXITSTATUS(status);
        }
    }
    return status_;
}

std::vector<pid_t> childrenOf(pid_t parent) {
    std::vector<pid_t> children;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::string stat;
        try {
            stat = readWholeFile(entry.path().string() + "/stat");
        } catch (const std::exception&) {
            continue;  // ended meanwhile
        }
        // "pid (comm) state ppid ...": the name may hold blanks, so count from ')'.
        const std::size_t close = stat.rfind(')');
        // In ") S 42" the parent's id starts four characters after the ')'. The last ')' counts,
        // because the name may hold one too.
        if (close != std::string::npos && std::stoi(stat.substr(close + 4)) == parent) {
            children.push_back(std::stoi(name));
        }
    }
    return children;
}

std::map<std::string, std::string> startEnvironmentOf(pid_t pid) {
    const std::string raw = readWholeFile("/proc/" + std::to_string(pid) + "/environ");
    std::map<std::string, std::string> env;
    for (std::size_t start = 0; start < raw.size();) {
        const std::size_t end = raw.find('\0', start);
        const std::string entry = raw.substr(start, end - start);
        // Split at the first '=', so "A=b=c" gives A the value "b=c".
        const std::size_t eq = entry.find('=');
        if (eq != std::string::npos) {
            env[entry.substr(0, eq)] = entry.substr(eq + 1);
        }
        start = end == std::string::npos ? raw.size() : end + 1;
    }
    return env;
}

}  // namespace velnarod::test
