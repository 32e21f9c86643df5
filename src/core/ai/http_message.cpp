/*
 * Headers stay in a plain vector, so a lookup walks them from the front and an added one goes
 * last, even if its name is already there.
 */
#include "ai/http_message.h"

#include "ascii.h"

namespace velnarod::ai {

std::optional<std::string> findHeader(const HttpResponse& response, std::string_view name) {
    for (const auto& [key, value] : response.headers) {
        if (asciiEqualFold(key, name)) {
            return value;
        }
    }
    return std::nullopt;
}

void addBearer(HttpRequest& request, const std::string& apiKey) {
    if (!apiKey.empty()) {
        request.headers.emplace_back("Authorization", "Bearer " + apiKey);
    }
}

}  // namespace velnarod::ai
