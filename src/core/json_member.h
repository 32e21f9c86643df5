#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace velnarod {

// The text of `object`'s string member `name`; nothing when `object` is not
// an object, or the member is missing or is not a string.
std::optional<std::string> stringMember(const nlohmann::json& object, const char* name);

// The JSON document in `text`, its ill-formed UTF-8 mended first (each bad
// byte a U+FFFD), or a discarded value when it is not JSON. The mended copy
// is made only when a byte needs it: a reply of megabytes is read in place.
nlohmann::json parseLenientJson(std::string_view text);

}  // namespace velnarod
