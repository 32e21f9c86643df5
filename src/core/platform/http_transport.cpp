/*
 * Turns raw header lines into name and value pairs and looks values up among them. Pairs are
 * appended to the caller's vector, which is the only state between calls, so a transport can pass
 * lines singly or in blocks.
 */
#include "platform/http_transport.h"

#include "ascii.h"

namespace velnarod::platform {

namespace {

// The result points into the given text and lives no longer than it does.
std::string_view trimmed(std::string_view text) {
    constexpr std::string_view blanks = " \t\r\n";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

}  // namespace

std::optional<std::string> findHeader(const HttpResponse& response, std::string_view name) {
    for (const auto& [key, value] : response.headers) {
        if (asciiEqualFold(key, name)) {
            return value;
        }
    }
    return std::nullopt;
}

void takeHeaderLines(std::string_view lines,
                     std::vector<std::pair<std::string, std::string>>& headers) {
    while (!lines.empty()) {
        const auto end = lines.find('\n');
        const std::string_view line = trimmed(lines.substr(0, end));
        lines = end == std::string_view::npos ? std::string_view() : lines.substr(end + 1);
        if (line.starts_with("HTTP/")) {
            headers.clear();
            continue;
        }
        // Only the first colon splits: "Host: a:80" gives "Host" and "a:80". The blank line that
        // ends a header block has none and is skipped.
        const auto colon = line.find(':');
        if (colon == std::string_view::npos || colon == 0) {
            continue;
        }
        headers.emplace_back(std::string(trimmed(line.substr(0, colon))),
                             std::string(trimmed(line.substr(colon + 1))));
    }
}

}  // namespace velnarod::platform
