/*
 * Reads JSON without parse exceptions: the parser is told not to throw, and a discarded document
 * handed to stringMember() simply gives nothing, since it is not an object.
 */
#include "json_member.h"

#include "utf8.h"

namespace velnarod {

std::optional<std::string> stringMember(const nlohmann::json& object, const char* name) {
    if (!object.is_object()) {
        return std::nullopt;
    }
    const auto it = object.find(name);
    if (it == object.end() || !it->is_string()) {
        return std::nullopt;
    }
    return it->get<std::string>();
}

nlohmann::json parseLenientJson(std::string_view text) {
    if (isWellFormedUtf8(text)) {
        return nlohmann::json::parse(text, nullptr, false);
    }
    return nlohmann::json::parse(repairUtf8(text), nullptr, false);
}

}  // namespace velnarod
