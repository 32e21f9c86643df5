#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace velnarod {

// The text of `object`'s string member `name`; nothing when `object` is not
// an object, or the member is missing or is not a string.
std::optional<std::string> stringMember(const nlohmann::json& object, const char* name);

}  // namespace velnarod
