#pragma once

// Asks an OpenAI-compatible chat-completion service to write a notebook.

#include "ai/notebook_content.h"
#include "error.h"

#include <chrono>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

namespace velnarod::platform {
class HttpTransport;
}

namespace velnarod::ai {

// The caller's bound on one exchange: a deadline and a cancellation token.
struct Context {
    std::chrono::steady_clock::time_point deadline;
    std::stop_token stop;
};

class Driver {
public:
    // Sends the request, waits for the reply (until the deadline or a
    // cancellation) and parses the first answer. "API call failed: %w",
    // "no response from API".
    Result<NotebookContent> GenerateNotebookContent(const Context& ctx, const std::string& task,
                                                    const std::string& language) const;

    std::string buildPrompt(const std::string& task, const std::string& language) const;

private:
    friend Result<Driver> NewDriver(std::string provider, std::string apiKey, std::string apiBase,
                                    std::string model);
    Driver() = default;

    std::shared_ptr<platform::HttpTransport> client;
    std::string provider;
    std::string model;
    std::string apiBase;
    std::string apiKey;
};

// "API key cannot be empty", then "model name cannot be empty".
Result<Driver> NewDriver(std::string provider, std::string apiKey, std::string apiBase,
                         std::string model);

// The fenced python and markdown blocks of a reply, in the order they open.
std::vector<Cell> parseNotebookContent(const std::string& reply);
// Splits after every line feed, each piece keeping its line feed; a trailing
// line feed leaves an empty last piece ("a\n" gives "a\n" and "").
std::vector<std::string> splitAfterLineFeeds(const std::string& text);

}  // namespace velnarod::ai
