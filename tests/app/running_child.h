#pragma once

#include "support/temp_dir.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace velnarod::test {

// A child process that runs while the test looks at it: its standard error
// goes to a file the test can read at any time, its input is the null device.
class RunningChild {
public:
    RunningChild(const std::string& program, const std::map<std::string, std::string>& env);
    ~RunningChild();  // kills the child, and any child of its own, if it still runs
    RunningChild(const RunningChild&) = delete;
    RunningChild& operator=(const RunningChild&) = delete;

    pid_t pid() const { return pid_; }
    std::string err() const;

    // Waits until the standard error holds the text or the child has ended;
    // gives up after a generous bound so that a broken program fails the test
    // instead of hanging it.
    bool waitForErr(const std::string& text);

    // Waits for the end; the exit status, or nothing when a signal ended it.
    std::optional<int> wait();

private:
    bool ended();

    TempDir capture_;
    pid_t pid_ = -1;
    std::optional<int> status_;
    bool reaped_ = false;
};

// The processes whose parent is the given one.
std::vector<pid_t> childrenOf(pid_t parent);

// The environment a process started with, from /proc.
std::map<std::string, std::string> startEnvironmentOf(pid_t pid);

}  // namespace velnarod::test
