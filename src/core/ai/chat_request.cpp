/*
 * Writes chat-completion requests and turns the service's response into an answer, an error or the
 * name of a refused parameter. On the way out, a builder makes the messages, shapedBody writes
 * them by the caller's RequestShape, and chatPost adds the URL and headers. On the way back,
 * readChatReply hands error statuses to statusError, and otherwise passes the first choice to
 * firstChoice, which moves or filters its content into the ChatReply. refusedParameter reads the
 * same error object as statusError, and AdaptiveShape changes the shape by its result before the
 * request is sent again. These functions keep nothing between calls.
 */
#include "ai/chat_request.h"

#include "ai/think_filter.h"
#include "json_member.h"
#include "json_writer.h"
#include "utf8.h"

#include <charconv>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace velnarod::ai {

namespace {

using Json = nlohmann::json;

constexpr std::string_view kJsonType = "application/json; charset=utf-8";

constexpr std::size_t kExcerptChars = 80;

// The OpenAI-style error object of a reply, or null.
Json errorObject(const std::string& body) {
    Json reply = parseLenientJson(body);
    if (!reply.is_object() || !reply.contains("error")) {
        return nullptr;
    }
    return reply["error"];
}

// A string member's text; a number is written out, as some services send
// their error codes as numbers.
std::string memberText(const Json& object, const char* name) {
    if (auto text = stringMember(object, name)) {
        return std::move(*text);
    }
    // The object test comes first because value() throws on anything but an object, and
    // errorObject gives null when the body holds no error. A code sent as the number 1210 comes
    // out as "1210", the form wrongParameters compares with; a fraction or a boolean gives an
    // empty string.
    const Json number = object.is_object() ? object.value(name, Json()) : Json();
    return number.is_number_integer() ? number.dump() : std::string();
}

// The service's own explanation, from an OpenAI-style error object.
std::string serviceMessage(const Json& error) {
    return error.is_string() ? error.get<std::string>() : memberText(error, "message");
}

// Only the delta-seconds form: a date would need the clocks of both ends to agree.
std::optional<int> retryAfterSeconds(const std::string& value) {
    int seconds = 0;
    const char* end = value.data() + value.size();
    const auto [stop, ec] = std::from_chars(value.data(), end, seconds);
    // The whole value must be a number: "120" gives 120, while "1.5" stops at the point and gives
    // nothing. A number too large for int sets ec, and a negative one is refused.
    if (ec != std::errc() || stop != end || seconds < 0) {
        return std::nullopt;
    }
    return seconds;
}

// Whether the text names the parameter as a word of its own ("max_tokens"
// is not named by "max_completion_tokens", nor "stream" by "upstream").
bool names(std::string_view text, std::string_view parameter) {
    auto wordChar = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_';
    };
    // A hit inside a longer word does not end the search. In "upstream stream" the first "stream"
    // is at 2, after a "p", and is passed over; the one at 9 stands alone and counts.
    for (auto at = text.find(parameter); at != std::string_view::npos;
         at = text.find(parameter, at + 1)) {
        const auto after = at + parameter.size();
        if ((at == 0 || !wordChar(text[at - 1])) &&
            (after == text.size() || !wordChar(text[after]))) {
            return true;
        }
    }
    return false;
}

// The start of a body that is not JSON, on one line, for the error text.
std::string excerpt(const std::string& body) {
    // Repaired into a local that must outlive head, which is a view into it.
    const std::string text = repairUtf8(body);
    const std::string_view head = utf8Prefix(text, kExcerptChars);
    std::string line;
    for (const char c : head) {
        // The cast matters where char is signed: without it the bytes of non-ASCII characters
        // would be negative, and so turned into spaces.
        line.push_back(static_cast<unsigned char>(c) < 0x20 ? ' ' : c);
    }
    return head.size() < text.size() ? line + "..." : line;
}

// A leading <think> block of the content is reasoning, as a stream's would be.
void splitThoughts(const std::string& content, ChatReply& reply) {
    ThinkFilter filter;
    // The elements of a braced list are evaluated left to right, so feed has run before finish.
    // The text must already hold a string, as firstChoice makes sure.
    for (ThinkFilter::Split split : {filter.feed(content), filter.finish()}) {
        reply.reasoning += split.reasoning;
        *reply.text += split.answer;
    }
}

// The answer of a model that wrote no leading think block is the content
// as it stands: a reply of megabytes is not copied through the filter.
void takeAnswer(std::string& content, ChatReply& reply) {
    // Empty content is tested first because front() needs a character. White space counts as a
    // possible opening too, since a think block may follow it.
    const bool plainStart = content.empty() || std::string_view("< \t\r\n").find(content.front()) ==
                                                   std::string_view::npos;
    if (plainStart) {
        *reply.text = std::move(content);
        return;
    }
    splitThoughts(content, reply);
}

// Missing or null members read as empty, as a lenient decoder would. The
// content is moved out of the choice.
Result<ChatReply> firstChoice(Json& choice) {
    if (!choice.is_object()) {
        return fail(ErrorKind::InvalidReply, "invalid reply: a choice is not an object");
    }
    // The text starts as an empty string, not as nothing: a choice without a message or content is
    // an empty answer, while a reply without choices has no text at all.
    ChatReply reply{std::string(), {}, memberText(choice, "finish_reason"), std::nullopt};
    const auto message = choice.find("message");
    if (message == choice.end() || message->is_null()) {
        return reply;
    }
    if (!message->is_object()) {
        return fail(ErrorKind::InvalidReply, "invalid reply: message is not an object");
    }
    // Set before takeAnswer, which appends the thoughts found in the content to it; the other way
    // round they would be overwritten.
    reply.reasoning = reasoningOf(*message);
    const auto content = message->find("content");
    if (content == message->end() || content->is_null()) {
        return reply;
    }
    if (!content->is_string()) {
        return fail(ErrorKind::InvalidReply, "invalid reply: content is not a string");
    }
    takeAnswer(content->get_ref<std::string&>(), reply);
    return reply;
}

// A count that is missing, null or not an integer reads as 0.
long long tokenCount(const Json& usage, const char* name) {
    const auto count = usage.find(name);
    return count != usage.end() && count->is_number_integer() ? count->get<long long>() : 0;
}

// The chat-completion POST of a body.
HttpRequest chatPost(const std::string& apiBase, const std::string& apiKey,
                     const json::Value& body) {
    HttpRequest request;
    // Joined as given: a base ending in "/" yields a double slash.
    request.url = effectiveApiBase(apiBase) + "/chat/completions";
    addBearer(request, apiKey);
    request.headers.emplace_back("Content-Type", std::string(kJsonType));
    request.headers.emplace_back("Accept", std::string(kJsonType));
    request.body = json::write(body, json::Style::Compact);
    return request;
}

// The body of a chat request in the given shape, with this answer budget.
json::Value shapedBody(const std::string& model, const json::Value& messages,
                       const RequestShape& shape, int budget) {
    json::Value body = json::Value::object();
    body["model"] = model;
    body["messages"] = messages;
    // The budget goes under one of the two names, never both.
    body[shape.maxCompletionTokens ? "max_completion_tokens" : "max_tokens"] = budget;
    if (shape.temperature) {
        body["temperature"] = 0.7;
    }
    if (shape.stream) {
        body["stream"] = true;
        // Asked for only within a stream: a shape with stream off sends no stream_options, even if
        // streamUsage is still true.
        if (shape.streamUsage) {
            body["stream_options"] = json::Value{{"include_usage", true}};
        }
    }
    // Left out altogether unless thinking is to be off, so other services never see the parameter.
    if (shape.thinkingOff) {
        body["enable_thinking"] = false;
    }
    return body;
}

}  // namespace

std::string effectiveApiBase(const std::string& apiBase) {
    return apiBase.empty() ? std::string(kDefaultApiBase) : apiBase;
}

HttpRequest buildChatRequest(const std::string& apiBase, const std::string& apiKey,
                             const std::string& model, const std::string& prompt,
                             const RequestShape& shape) {
    const json::Value messages = json::Value::array({
        json::Value{{"role", "system"}, {"content", kSystemMessage}},
        json::Value{{"role", "user"}, {"content", prompt}},
    });
    const int budget = shape.maxCompletionTokens ? kMaxCompletionTokens : kMaxTokens;
    return chatPost(apiBase, apiKey, shapedBody(model, messages, shape, budget));
}

// Uses shapedBody as a generation does, so the same parameters are sent or left out; the budget is
// 1 under whichever name the shape picks.
HttpRequest buildProbeRequest(const std::string& apiBase, const std::string& apiKey,
                              const std::string& model, const RequestShape& shape) {
    const json::Value messages =
        json::Value::array({json::Value{{"role", "user"}, {"content", "Hi"}}});
    return chatPost(apiBase, apiKey, shapedBody(model, messages, shape, 1));
}

Error statusError(const HttpResponse& response) {
    ErrorDetails details;
    details.httpStatus = response.status;
    std::string status = fmt::format("status {}", response.status);
    if (auto wait = findHeader(response, "Retry-After"); wait && !wait->empty()) {
        // The header is quoted as it came, so a date still shows in the text, though only a plain
        // number of seconds reaches the details.
        status += fmt::format(" (Retry-After: {})", *wait);
        details.retryAfterSeconds = retryAfterSeconds(*wait);
    }
    const Json error = errorObject(response.body);
    details.serviceMessage = serviceMessage(error);
    details.serviceCode = memberText(error, "code");
    details.serviceParam = memberText(error, "param");
    if (details.serviceMessage.empty()) {
        return Error(ErrorKind::HttpStatus, status, std::move(details));
    }
    // Takes the message while details still holds it; the next line moves details away.
    Error cause(details.serviceMessage);
    return Error(ErrorKind::HttpStatus, status, std::move(details), std::move(cause));
}

Result<ChatReply> readChatReply(const HttpResponse& response) {
    if (response.status < 200 || response.status >= 400) {
        return std::unexpected(statusError(response));
    }
    Json reply = parseLenientJson(response.body);
    // Tested before is_object, which is false for a discarded value too and would hide the excerpt
    // behind the vaguer error.
    if (reply.is_discarded()) {
        return fail(ErrorKind::InvalidReply, "invalid reply: not JSON: " + excerpt(response.body));
    }
    if (!reply.is_object()) {
        return fail(ErrorKind::InvalidReply, "invalid reply: not a JSON object");
    }
    const auto choices = reply.find("choices");
    // The empty list is caught here, so front() below has an element to give.
    if (choices == reply.end() || choices->is_null() || (choices->is_array() && choices->empty())) {
        return ChatReply{};
    }
    if (!choices->is_array()) {
        return fail(ErrorKind::InvalidReply, "invalid reply: choices is not a list");
    }
    auto first = firstChoice(choices->front());
    // The first choice's content may have been moved out by now, but usage is a separate member of
    // the reply and still whole.
    if (first) {
        first->usage = usageOf(reply);
    }
    return first;
}

std::optional<RefusedParameter> refusedParameter(const HttpResponse& response) {
    if (response.status != 400) {
        return std::nullopt;
    }
    const Json error = errorObject(response.body);
    const std::string param = memberText(error, "param");
    const std::string message = serviceMessage(error);
    // Both budget names lead to MaxTokens, so a message that mentions the two gives the same
    // result whichever is found. In a message that names several parameters, the order of this
    // table decides, not the order of the words.
    constexpr std::pair<std::string_view, RefusedParameter> known[] = {
        {"max_tokens", RefusedParameter::MaxTokens},
        {"max_completion_tokens", RefusedParameter::MaxTokens},
        {"temperature", RefusedParameter::Temperature},
        {"stream", RefusedParameter::Stream},
        {"stream_options", RefusedParameter::StreamOptions},
        {"enable_thinking", RefusedParameter::EnableThinking},
    };
    for (const auto& [name, which] : known) {
        if (param == name) {
            return which;
        }
    }
    for (const auto& [name, which] : known) {
        // The message is searched only when the service gave no param. One that is given but not
        // in the table, such as "top_p", must not be overruled by a word in the message.
        if (param.empty() && names(message, name)) {
            return which;
        }
    }
    ErrorDetails details;
    details.httpStatus = response.status;
    details.serviceCode = memberText(error, "code");
    return wrongParameters(details) ? std::optional(RefusedParameter::Unnamed) : std::nullopt;
}

bool wrongParameters(const ErrorDetails& details) {
    return details.httpStatus == 400 &&
           (details.serviceCode == "1210" || details.serviceCode == "1214");
}

// Goes by the code alone, whatever the status.
bool outOfQuota(const ErrorDetails& details) {
    return details.serviceCode == "insufficient_quota" || details.serviceCode == "1113";
}

std::string reasoningOf(const Json& message) {
    for (const char* name : {"reasoning_content", "reasoning"}) {
        // An empty first member does not end the search, so "reasoning" is still tried.
        if (const std::string text = memberText(message, name); !text.empty()) {
            return text;
        }
    }
    return {};
}

std::optional<TokenUsage> usageOf(const Json& reply) {
    if (!reply.is_object()) {
        return std::nullopt;
    }
    const auto usage = reply.find("usage");
    // No usage, or a null one, gives nothing, which callers can tell from a usage object whose
    // counts read as 0.
    if (usage == reply.end() || !usage->is_object()) {
        return std::nullopt;
    }
    return TokenUsage{tokenCount(*usage, "prompt_tokens"), tokenCount(*usage, "completion_tokens")};
}

}  // namespace velnarod::ai
