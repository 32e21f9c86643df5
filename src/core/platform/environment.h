#pragma once

#include "error.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velnarod::platform {

// Environment variables, as UTF-8 text on every platform.

// The value, or nothing when the variable is not set.
std::optional<std::string> getEnv(std::string_view name);

// The value, or empty when the variable is not set.
std::string getEnvOrEmpty(std::string_view name);

// The value, or the error `missing` when the variable is unset or empty.
inline Result<std::string> getEnvOrFail(std::string_view name, const char* missing) {
    std::string value = getEnvOrEmpty(name);
    if (value.empty()) {
        return fail(missing);
    }
    return value;
}

Status setEnv(std::string_view name, std::string_view value);
Status unsetEnv(std::string_view name);

// A copy of this process's environment as "NAME=value" entries.
std::vector<std::string> environmentCopy();

}  // namespace velnarod::platform
