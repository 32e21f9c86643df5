#pragma once

// What pip said, kept while it runs, so that a failure can show pip's own
// error lines and say what to do when the cause is a known one.

#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velnarod::check {

class PipOutput {
public:
    // One line of pip's output (either stream), as it came.
    void add(std::string_view line);

    // pip's error lines ("ERROR: ...", "error: ..."), the first few and each
    // cut short; when it wrote none, its last few lines.
    std::vector<std::string> errorLines() const;

    // The catalogue key of the advice for what pip said, or nothing when the
    // cause is not a known one: the index could not be reached, it has no
    // such package, or the system refuses pip in this Python.
    std::optional<std::string> adviceKey() const;

    // The error lines, then the advice in the current language, one a line.
    std::string failureText() const;

private:
    std::vector<std::string> errors_;
    std::deque<std::string> tail_;  // the last lines, for a failure without error lines
    bool unreachable_ = false;
    bool noSuchPackage_ = false;
    bool refused_ = false;
};

}  // namespace velnarod::check
