#pragma once

// One HTTP exchange at a time, bounded by the caller's deadline and
// cancellation. Certificates are checked and the environment's proxy settings
// apply; the transport adds no timeout of its own.

#include "error.h"

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

namespace velnarod::platform {

struct HttpRequest {
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;  // sent in this order
    std::string body;
};

struct HttpResponse {
    int status = 0;  // of the final response, after redirects
    std::string body;
};

// A reply body beyond this size is refused rather than held in memory.
inline constexpr std::size_t kMaxResponseBody = std::size_t{16} * 1024 * 1024;

class HttpTransport {
public:
    virtual ~HttpTransport() = default;

    // Any HTTP status is a response; only a failed exchange is an error
    // (connection, TLS, deadline, cancellation, a body over kMaxResponseBody).
    virtual Result<HttpResponse> post(const HttpRequest& request,
                                      std::chrono::steady_clock::time_point deadline,
                                      std::stop_token stop) = 0;
};

std::shared_ptr<HttpTransport> newHttpTransport();

// Why an exchange has to end now, or nothing while it may go on. Both
// transports report these same texts.
inline std::optional<std::string> interruption(std::chrono::steady_clock::time_point deadline,
                                               const std::stop_token& stop) {
    if (stop.stop_requested()) {
        return "request cancelled";
    }
    if (std::chrono::steady_clock::now() >= deadline) {
        return "deadline exceeded";
    }
    return std::nullopt;
}

// Why a reply was refused for its size; both transports report this text.
inline std::string bodyTooLargeText() {
    return "reply body larger than " + std::to_string(kMaxResponseBody >> 20) + " MiB";
}

}  // namespace velnarod::platform
