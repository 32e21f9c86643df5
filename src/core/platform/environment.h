#pragma once

#include "error.h"

#include <optional>
#include <string>
#include <string_view>

namespace velnarod::platform {

// Environment variables, as UTF-8 text on every platform.

// The value, or nothing when the variable is not set.
std::optional<std::string> getEnv(std::string_view name);

Status setEnv(std::string_view name, std::string_view value);
Status unsetEnv(std::string_view name);

// The full path of the running executable.
Result<std::string> executablePath();

}  // namespace velnarod::platform
