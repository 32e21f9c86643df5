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

// Runs a program with exactly the given environment and waits for it.
ChildResult runChild(const std::string& program, const std::vector<std::string>& args,
                     const std::map<std::string, std::string>& env);

// "NAME=value" entries of an environment map, and the null-terminated
// pointer array that exec-style calls take (it points into `strings`).
std::vector<std::string> environmentEntries(const std::map<std::string, std::string>& env);
std::vector<char*> pointerArray(std::vector<std::string>& strings);

// This process's environment as a map, to start a child's from.
std::map<std::string, std::string> currentEnvironment();

}  // namespace velnarod::test
