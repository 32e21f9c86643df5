#pragma once

// Asks an OpenAI-compatible chat-completion service to write a notebook.

#include "ai/notebook_content.h"
#include "error.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace velnarod::platform {
class HttpTransport;
struct HttpResponse;
}  // namespace velnarod::platform

namespace velnarod::ai {

// The reply is read as it arrives. It may take this long in all, as long as
// the server never stays silent for kSilenceLimit; a service that cannot
// stream is given kPlainLimit for the whole exchange.
inline constexpr std::chrono::minutes kStreamingLimit{10};
inline constexpr std::chrono::seconds kSilenceLimit{120};
inline constexpr std::chrono::seconds kPlainLimit{120};

// What has arrived of a reply that is read as it comes, told each time the
// answer grows.
struct ReplyProgress {
    std::size_t bytes = 0;    // of the body so far
    const std::string& text;  // the answer so far, well-formed UTF-8
};

// The caller's bound on one generation: a deadline (beyond the limits above),
// a cancellation token, and who is told of each piece of the reply as it
// arrives (called on the generating thread; may be empty).
struct Context {
    std::chrono::steady_clock::time_point deadline;
    std::stop_token stop;
    std::function<void(const ReplyProgress&)> onProgress = {};
};

class ChatStream;
struct RequestShape;

class Driver {
public:
    // Sends the request, reads the reply (until the deadline or a
    // cancellation) and parses the first answer. A model that refuses a
    // parameter is asked again without it, and the change is remembered.
    // A reply whose end is missing gives its complete blocks, marked CutOff.
    // "API call failed: %w", "no response from API".
    Result<NotebookContent> GenerateNotebookContent(const Context& ctx, const std::string& task,
                                                    const std::string& language) const;

    std::string buildPrompt(const std::string& task, const std::string& language) const;

    // The same exchange for a prompt of the caller's (a repair of one cell):
    // one request, the first answer's fenced blocks, the same errors.
    Result<NotebookContent> CompletePrompt(const Context& ctx, const std::string& prompt) const;

private:
    friend Result<Driver> NewDriver(std::string provider, std::string apiKey, std::string apiBase,
                                    std::string model);
    Driver() = default;

    Result<platform::HttpResponse> send(const Context& ctx, const std::string& prompt,
                                        const RequestShape& shape, ChatStream& stream) const;

    std::shared_ptr<platform::HttpTransport> client;
    std::string provider;
    std::string model;
    std::string apiBase;
    std::string apiKey;
};

// "API key cannot be empty", then "model name cannot be empty".
Result<Driver> NewDriver(std::string provider, std::string apiKey, std::string apiBase,
                         std::string model);

// How a prompt names the interface language: "Chinese (Simplified)" for
// exactly "zh_CN", else "English".
std::string_view promptLanguageName(const std::string& language);

// The fenced python and markdown blocks of a reply, in the order they open.
std::vector<Cell> parseNotebookContent(const std::string& reply);
// Splits after every line feed, each piece keeping its line feed; a trailing
// line feed leaves an empty last piece ("a\n" gives "a\n" and "").
std::vector<std::string> splitAfterLineFeeds(const std::string& text);

}  // namespace velnarod::ai
