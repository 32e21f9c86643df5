#pragma once

// One HTTP exchange at a time, bounded by the caller's deadline and
// cancellation. Certificates are checked and the environment's proxy settings
// apply; the transport adds no timeout of its own.

#include "error.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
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
    // Of the final response, in the order received; names as the server wrote them.
    std::vector<std::pair<std::string, std::string>> headers;
};

// The value of the first header of that name (ASCII case ignored), or nothing.
std::optional<std::string> findHeader(const HttpResponse& response, std::string_view name);

// For the transports: takes header lines as the server sent them (one or
// many, CRLF or LF ended) into `headers`; a status line starts them afresh,
// so that only the final response's headers remain after redirects.
void takeHeaderLines(std::string_view lines,
                     std::vector<std::pair<std::string, std::string>>& headers);

// For a reply that is shown while it arrives: each piece of the body goes to
// onBody as soon as it is read (the whole body is still returned), and the
// exchange fails when `silence` passes without a byte from the server.
struct Streaming {
    std::function<void(std::string_view piece)> onBody;
    std::chrono::steady_clock::duration silence = std::chrono::steady_clock::duration::max();
};

// A reply body beyond this size is refused rather than held in memory.
inline constexpr std::size_t kMaxResponseBody = std::size_t{16} * 1024 * 1024;

class HttpTransport {
public:
    virtual ~HttpTransport() = default;

    // Any HTTP status is a response; only a failed exchange is an error
    // (connection, TLS, deadline, cancellation, a body over kMaxResponseBody).
    Result<HttpResponse> post(const HttpRequest& request,
                              std::chrono::steady_clock::time_point deadline,
                              std::stop_token stop) {
        return postStreaming(request, deadline, std::move(stop), Streaming{});
    }

    // The same exchange, its body handed on piece by piece as it arrives.
    virtual Result<HttpResponse> postStreaming(const HttpRequest& request,
                                               std::chrono::steady_clock::time_point deadline,
                                               std::stop_token stop,
                                               const Streaming& streaming) = 0;
};

std::shared_ptr<HttpTransport> newHttpTransport();

// The texts of failures that callers tell apart. A failure to reach the
// server at all (name, connection, TLS) is wrapped in kUnreachableText.
inline constexpr std::string_view kCancelledText = "request cancelled";
inline constexpr std::string_view kDeadlineText = "deadline exceeded";
inline constexpr std::string_view kSilenceText = "no data from the server in time";
inline constexpr std::string_view kUnreachableText = "cannot reach the server";

// The latest moment the next byte may come when the last one came at `last`.
inline std::chrono::steady_clock::time_point
silenceEnd(std::chrono::steady_clock::time_point last,
           std::chrono::steady_clock::duration silence) {
    if (silence >= std::chrono::steady_clock::time_point::max() - last) {
        return std::chrono::steady_clock::time_point::max();
    }
    return last + silence;
}

// Why an exchange has to end now, or nothing while it may go on. Both
// transports report these same texts.
inline std::optional<std::string> interruption(std::chrono::steady_clock::time_point deadline,
                                               const std::stop_token& stop) {
    if (stop.stop_requested()) {
        return std::string(kCancelledText);
    }
    if (std::chrono::steady_clock::now() >= deadline) {
        return std::string(kDeadlineText);
    }
    return std::nullopt;
}

// Why a reply was refused for its size; both transports report this text.
inline std::string bodyTooLargeText() {
    return "reply body larger than " + std::to_string(kMaxResponseBody >> 20) + " MiB";
}

}  // namespace velnarod::platform
