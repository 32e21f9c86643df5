#pragma once

// The chat-completion exchange of the OpenAI API on the wire: the request we
// send and what we take from the reply.

#include "error.h"
#include "platform/http_transport.h"

#include <optional>
#include <string>
#include <string_view>

namespace velnarod::ai {

// Used when the provider's base URL is left empty.
inline constexpr std::string_view kDefaultApiBase = "https://api.openai.com/v1";

inline constexpr std::string_view kSystemMessage =
    "You are a professional Python programmer specializing in Jupyter Notebook development for "
    "AI projects. Generate complete, runnable Jupyter Notebook code based on user requirements. "
    "Include necessary imports, data processing, model calls, and result visualization.";

// The base URL the request goes to: the configured one, else the default.
std::string effectiveApiBase(const std::string& apiBase);

platform::HttpRequest buildChatRequest(const std::string& apiBase, const std::string& apiKey,
                                       const std::string& model, const std::string& prompt);

// The first choice's message text; nothing when the reply has no choices.
// Fails on an error status (with the service's own message when it sent one)
// and on a body that is not a chat-completion reply.
Result<std::optional<std::string>> readChatReply(const platform::HttpResponse& response);

}  // namespace velnarod::ai
