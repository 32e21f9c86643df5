#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace velnarod::test {

struct ChildResult {
    int exitStatus = -1;  // -1 when it did not exit normally
    std::string out;
    std::string err;
};

// Where one of a child's standard streams goes: a descriptor of ours when fd
// is set, else the named file (created owner-only when missing), else the
// null device.
struct ChildStream {
    int fd = -1;
    std::string file;
};

inline ChildStream descriptorStream(int fd) {
    return {fd, {}};
}
inline ChildStream fileStream(std::string file) {
    return {-1, std::move(file)};
}

struct ChildStreams {
    ChildStream in, out, err;
};

// Starts a program with these arguments (without the program itself), with
// exactly the given environment or, without one, ours. Gives its process id,
// or -1 when it could not be started.
int spawnChild(const std::string& program, const std::vector<std::string>& args,
               const std::optional<std::map<std::string, std::string>>& env,
               const ChildStreams& streams);

// Runs a program with exactly the given environment and waits for it.
ChildResult runChild(const std::string& program, const std::vector<std::string>& args,
                     const std::map<std::string, std::string>& env);

// This process's environment as a map, to start a child's from.
std::map<std::string, std::string> currentEnvironment();

}  // namespace velnarod::test
