#pragma once

// Pieces of posix_spawn that every kind of child start shares.

#include "error.h"

#include <optional>
#include <string>
#include <vector>

#include <spawn.h>

namespace velnarod::platform {

// NULL-terminated char* arrays for exec, backed by their own strings.
class CStringArray {
public:
    explicit CStringArray(std::vector<std::string> items);
    char** data() { return pointers_.data(); }

private:
    std::vector<std::string> items_;
    std::vector<char*> pointers_;
};

// A child must not inherit our blocked or ignored signals. `flags` are added
// to the two that this sets (POSIX_SPAWN_SETSID, POSIX_SPAWN_SETPGROUP...).
void resetChildSignals(posix_spawnattr_t* attr, short flags);

// Starts `program` (a path, or a name looked up on the search path) with
// `args` after it and `environment` as its whole environment (nothing: ours),
// set up by `actions` and `attr`. Gives the child's process id.
Result<pid_t> spawnProgram(const std::string& program, const std::vector<std::string>& args,
                           const std::optional<std::vector<std::string>>& environment,
                           const posix_spawn_file_actions_t* actions,
                           const posix_spawnattr_t* attr);

// The exit status in a status from waitpid; an end by a signal is an error
// ("signal: terminated").
Result<int> decodeWaitStatus(int status);

}  // namespace velnarod::platform
