#pragma once

// Asks an OpenAI-compatible chat-completion service to write a notebook.

#include "ai/adaptive_shape.h"
#include "ai/chat_request.h"
#include "ai/chat_stream.h"
#include "ai/http_message.h"
#include "ai/incremental_reply_parser.h"
#include "ai/notebook_content.h"
#include "error.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velnarod::ai {

// The reply is read as it arrives. It may take this long in all, as long as
// the server never stays silent for kSilenceLimit; a service that cannot
// stream is given kPlainLimit for the whole exchange.
inline constexpr std::chrono::minutes kStreamingLimit{10};
inline constexpr std::chrono::seconds kSilenceLimit{120};
inline constexpr std::chrono::seconds kPlainLimit{120};

// A service that limits requests is asked again at most this many times,
// after the wait it names (kRetryWait when it names none), when that wait is
// at most kLongestRetryWait.
inline constexpr int kMaxRetries = 2;
inline constexpr std::chrono::seconds kRetryWait{5};
inline constexpr std::chrono::seconds kLongestRetryWait{60};

// What a piece of the body brought.
struct Growth {
    bool answer = false;
    bool reasoning = false;
};

// One chat completion, from the first request to the parsed answer, without
// the I/O: the caller sends request(), feeds the body as it arrives, and
// hands over how the exchange ended. A model that refuses a parameter is
// asked again without it, and the change is remembered; a service that
// limits requests is asked again after a while (never one whose account is
// empty).
class ChatExchange {
public:
    ChatExchange(std::string apiBase, std::string apiKey, std::string model, std::string prompt);

    HttpRequest request() const;
    // How long this request may take in all, and without a byte (none: no bound).
    std::chrono::seconds limit() const;
    std::optional<std::chrono::seconds> silenceLimit() const;

    // A piece of the body, and whether the answer or the reasoning grew (an
    // error body or a keep-alive is no news).
    Growth feed(std::string_view piece);
    // The answer so far, well-formed UTF-8, and the reasoning before it.
    const std::string& answer() const { return stream_.text(); }
    const std::string& reasoning() const { return stream_.reasoning(); }
    // Whether the body is an event stream, read as it comes: finish() then
    // needs nothing of the response's body.
    bool readsAsItComes() const { return stream_.sawEvents(); }
    // The answer's fenced blocks that are complete and final so far and were
    // not taken before; finish() gives only the blocks that were never taken.
    std::vector<Cell> takeCells() { return parser_.take(); }

    // The request ended with this response or failure. Nothing when the
    // request must be sent again, else the outcome: the first answer's fenced
    // blocks (less those taken by takeCells()); a reply whose end is missing
    // gives its complete blocks, marked CutOff; a reply of reasoning alone
    // fails with ThoughtOnly. "API call failed: %w", "no response from API".
    std::optional<Result<NotebookContent>> finish(const Result<HttpResponse>& response);
    // After finish() gave nothing: how long to wait before sending again
    // (zero after an adaptation).
    std::chrono::milliseconds retryDelay() const { return retryDelay_; }

private:
    std::string apiBase_;
    std::string apiKey_;
    std::string model_;
    std::string prompt_;
    bool adapted(const HttpResponse& response);
    bool willRetry(const HttpResponse& response);

    AdaptiveShape shape_;
    int retries_ = 0;
    std::chrono::milliseconds retryDelay_{0};
    ChatStream stream_;
    IncrementalReplyParser parser_;
};

class Driver {
public:
    std::string buildPrompt(const std::string& task, const std::string& language) const;

    // The exchange that asks for a notebook for the task.
    ChatExchange notebookExchange(const std::string& task, const std::string& language) const;
    // The same exchange for a prompt of the caller's (a repair of one cell).
    ChatExchange promptExchange(std::string prompt) const;

private:
    friend Result<Driver> NewDriver(std::string provider, std::string apiKey, std::string apiBase,
                                    std::string model);
    Driver() = default;

    std::string provider;
    std::string model;
    std::string apiBase;
    std::string apiKey;
};

// "API key cannot be empty" (unless the provider takes none), then "model
// name cannot be empty".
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
