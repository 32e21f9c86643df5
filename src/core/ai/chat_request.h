#pragma once

// The chat-completion exchange of the OpenAI API on the wire: the request we
// send and what we take from the reply.

#include "ai/http_message.h"
#include "ai/notebook_content.h"
#include "error.h"

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace velnarod::ai {

// Used when the provider's base URL is left empty.
inline constexpr std::string_view kDefaultApiBase = "https://api.openai.com/v1";

inline constexpr std::string_view kSystemMessage =
    "You are a professional Python programmer specializing in Jupyter Notebook development for "
    "AI projects. Generate complete, runnable Jupyter Notebook code based on user requirements. "
    "Include necessary imports, data processing, model calls, and result visualization.";

// The answer's length limit, and the larger one of reasoning models, which
// spend part of it thinking before they write.
inline constexpr int kMaxTokens = 4000;
inline constexpr int kMaxCompletionTokens = 16384;

// How the request is written for one service and model. Some models refuse
// parameters that others take; the request then changes in these ways only.
struct RequestShape {
    bool stream = true;
    bool maxCompletionTokens = false;  // instead of max_tokens
    bool temperature = true;
    bool streamUsage = true;   // a stream ends with what it cost (stream_options)
    bool thinkingOff = false;  // enable_thinking: false, which some services need unstreamed

    bool operator==(const RequestShape&) const = default;
};

// A parameter that a service refused with a 400. Unnamed: BigModel's 1210
// and 1214, which often say only that some parameter is wrong.
enum class RefusedParameter {
    Stream,
    MaxTokens,
    Temperature,
    StreamOptions,
    EnableThinking,
    Unnamed
};

// The base URL the request goes to: the configured one, else the default.
std::string effectiveApiBase(const std::string& apiBase);

HttpRequest buildChatRequest(const std::string& apiBase, const std::string& apiKey,
                             const std::string& model, const std::string& prompt,
                             const RequestShape& shape = {});

// The smallest request that shows the settings work: one token of answer
// from the model, asked in the shape a generation would ask it.
HttpRequest buildProbeRequest(const std::string& apiBase, const std::string& apiKey,
                              const std::string& model, const RequestShape& shape = {});

struct ChatReply {
    std::optional<std::string> text;  // the first choice's answer; nothing without choices
    std::string reasoning;            // what the model thought before it (never parsed)
    std::string finishReason;         // empty when the service gave none
    std::optional<TokenUsage> usage;
};

// The first choice of a plain JSON reply. Fails on an error status (with the
// service's own message when it sent one, and its Retry-After) and on a body
// that is not a chat-completion reply. Invalid UTF-8 is repaired first.
Result<ChatReply> readChatReply(const HttpResponse& response);

// The error of a reply with an error status, as readChatReply gives it: of
// kind HttpStatus, with the status, the delta-seconds Retry-After and what the
// service's error object says.
Error statusError(const HttpResponse& response);

// The parameter a 400 reply names as refused, when it is one we can change.
std::optional<RefusedParameter> refusedParameter(const HttpResponse& response);

// Whether a status error is BigModel's word that some parameter is wrong
// (its codes 1210 and 1214), whether or not it says which.
bool wrongParameters(const ErrorDetails& details);

// Whether a status error says the account has no balance or quota left, which
// no waiting mends (OpenAI's "insufficient_quota", BigModel's 1113).
bool outOfQuota(const ErrorDetails& details);

// The reasoning a message or a stream's delta carries beside its content
// ("reasoning_content", or Ollama's "reasoning"); empty when none.
std::string reasoningOf(const nlohmann::json& message);
// The "usage" of a reply or a stream's chunk, when it has one.
std::optional<TokenUsage> usageOf(const nlohmann::json& reply);

}  // namespace velnarod::ai
