#pragma once

#include "error.h"

#include <optional>
#include <string>
#include <vector>

namespace velnarod::platform {

// How a child's standard streams are connected.
enum class Streams {
    Inherit,     // the parent's stdin, stdout and stderr
    NullDevice,  // all three on the null device
    NullInput,   // stdin on the null device, stdout and stderr inherited
};

struct ProcessSpec {
    std::string program;            // a path, or a bare name looked up on the search path
    std::vector<std::string> args;  // without the program itself; never passed through a shell
    Streams streams = Streams::Inherit;
    // The child's whole environment as "NAME=value" entries; nothing means
    // this process's own environment.
    std::optional<std::vector<std::string>> environment = std::nullopt;
};

// Starts the program and waits for it; gives its exit status. A child that
// could not be started, or that was ended by a signal ("signal: terminated"),
// is an error.
Result<int> runAndWait(const ProcessSpec& spec);

// runAndWait, where an exit status other than 0 is an error too ("exit status 3").
Status runToSuccess(const ProcessSpec& spec);

// Starts the program and lets it run on its own; nobody waits for it, and it
// outlives this process.
Status startDetached(const ProcessSpec& spec);

// The full path of the running executable.
Result<std::string> executablePath();

// True when the program is given as a path (it holds a folder separator, or
// on Windows a drive colon) rather than a bare name for the search path.
bool namesAPath(const std::string& program);

// The file a start runs: a path as given, else the name found on the search
// path ("start NAME: executable file not found in PATH").
Result<std::string> resolveProgram(const std::string& program);

// Looks a program name up on the search path (PATH; on Windows also PATHEXT).
std::optional<std::string> findOnSearchPath(const std::string& name);

// False only when the file system says the path does not exist; any other
// failure to look counts as present.
bool mayExist(const std::string& path);

}  // namespace velnarod::platform
