#pragma once

#include "error.h"

#include <chrono>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace velnarod::platform {

// A child whose output we read line by line while it runs: standard input on
// the null device, standard output and standard error each on a pipe of
// their own. It starts in a group of its own (a process group on Linux, a
// job object on Windows), so that ending it ends everything it started too.
struct PipedSpec {
    std::string program;            // a path, or a bare name looked up on the search path
    std::vector<std::string> args;  // without the program itself; never passed through a shell
    // The child's whole environment as "NAME=value" entries; nothing means
    // this process's own environment.
    std::optional<std::vector<std::string>> environment = std::nullopt;
    std::string workingDirectory;  // empty: this process's own
};

enum class OutputStream { Out, Err };

// Called on the caller's thread for every line, without its line end; a last
// piece without a line feed counts as a line too.
using LineHandler = std::function<void(OutputStream, std::string_view line)>;

enum class Ending {
    Exited,    // the child ended by itself; `exitStatus` says how
    Stopped,   // the stop token was triggered and the child's tree was ended
    TimedOut,  // the deadline passed and the child's tree was ended
};

struct PipedResult {
    Ending ending = Ending::Exited;
    int exitStatus = 0;  // meaningful for Ending::Exited only
};

// Starts the child and reads its output until it ends. On a stop request or
// at the deadline, it is asked to end (SIGTERM on Linux), given a short grace
// period, and then its whole tree is killed; the call returns once the child
// is gone. A child that cannot be started, or that was ended by a signal we
// did not send, is an error.
Result<PipedResult> runPiped(const PipedSpec& spec, const LineHandler& onLine,
                             std::chrono::steady_clock::time_point deadline, std::stop_token stop);

// Cuts a byte stream into lines. A line longer than the limit is handed on in
// pieces of the limit's size, so a child that never writes a line feed cannot
// make us hold all it writes.
class LineSplitter {
public:
    explicit LineSplitter(OutputStream stream, std::size_t limit = 64u << 20)
        : stream_(stream), limit_(limit) {}

    void feed(std::string_view bytes, const LineHandler& onLine);
    void finish(const LineHandler& onLine);

private:
    OutputStream stream_;
    std::size_t limit_;
    std::string pending_;
};

}  // namespace velnarod::platform
