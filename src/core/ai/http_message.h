#pragma once

// An HTTP exchange as the chat request sees it: what goes out and what came
// back. The services layer does the I/O; these are its inputs and outputs.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velnarod::ai {

struct HttpRequest {
    std::string method = "POST";  // or "GET", which sends no body
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;  // sent in this order
    std::string body;
};

struct HttpResponse {
    int status = 0;
    std::string body;
    // In the order received; names as the server wrote them.
    std::vector<std::pair<std::string, std::string>> headers;
};

// Adds "Authorization: Bearer KEY"; an empty key adds nothing, for a server
// on this computer that takes none.
void addBearer(HttpRequest& request, const std::string& apiKey);

// The value of the first header of that name (ASCII case ignored), or nothing.
std::optional<std::string> findHeader(const HttpResponse& response, std::string_view name);

// A reply body beyond this size is refused rather than held in memory.
inline constexpr std::size_t kMaxResponseBody = std::size_t{16} * 1024 * 1024;

// Why a reply was refused for its size.
inline std::string bodyTooLargeText() {
    return "reply body larger than " + std::to_string(kMaxResponseBody >> 20) + " MiB";
}

// The texts of the failures of an exchange.
inline constexpr std::string_view kCancelledText = "request cancelled";
inline constexpr std::string_view kDeadlineText = "deadline exceeded";
inline constexpr std::string_view kSilenceText = "no data from the server in time";
inline constexpr std::string_view kUnreachableText = "cannot reach the server";

}  // namespace velnarod::ai
