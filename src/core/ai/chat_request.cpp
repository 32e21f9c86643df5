#include "ai/chat_request.h"

#include "json_writer.h"
#include "utf8.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace velnarod::ai {

namespace {

using Json = nlohmann::json;

constexpr std::string_view kJsonType = "application/json; charset=utf-8";

constexpr std::size_t kExcerptChars = 80;

// The OpenAI-style error object of a reply, or null.
Json errorObject(const std::string& body) {
    Json reply = Json::parse(repairUtf8(body), nullptr, false);
    if (!reply.is_object() || !reply.contains("error")) {
        return nullptr;
    }
    return reply["error"];
}

std::string memberText(const Json& object, const char* name) {
    if (object.is_object() && object.contains(name) && object[name].is_string()) {
        return object[name].get<std::string>();
    }
    return {};
}

// The service's own explanation, from an OpenAI-style error object.
std::string serviceMessage(const std::string& body) {
    const Json error = errorObject(body);
    return error.is_string() ? error.get<std::string>() : memberText(error, "message");
}

// Whether the text names the parameter as a word of its own ("max_tokens"
// is not named by "max_completion_tokens", nor "stream" by "upstream").
bool names(std::string_view text, std::string_view parameter) {
    auto wordChar = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_';
    };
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
    const std::string text = repairUtf8(body);
    const std::string_view head = utf8Prefix(text, kExcerptChars);
    std::string line;
    for (const char c : head) {
        line.push_back(static_cast<unsigned char>(c) < 0x20 ? ' ' : c);
    }
    return head.size() < text.size() ? line + "..." : line;
}

// Missing or null members read as empty, as a lenient decoder would.
Result<std::string> firstContent(const Json& choice) {
    if (!choice.is_object()) {
        return fail("invalid reply: a choice is not an object");
    }
    const auto message = choice.find("message");
    if (message == choice.end() || message->is_null()) {
        return std::string();
    }
    if (!message->is_object()) {
        return fail("invalid reply: message is not an object");
    }
    const auto content = message->find("content");
    if (content == message->end() || content->is_null()) {
        return std::string();
    }
    if (!content->is_string()) {
        return fail("invalid reply: content is not a string");
    }
    return content->get<std::string>();
}

}  // namespace

std::string effectiveApiBase(const std::string& apiBase) {
    return apiBase.empty() ? std::string(kDefaultApiBase) : apiBase;
}

platform::HttpRequest buildChatRequest(const std::string& apiBase, const std::string& apiKey,
                                       const std::string& model, const std::string& prompt,
                                       const RequestShape& shape) {
    json::Value body = json::Value::object();
    body["model"] = model;
    body["messages"] = json::Value::array({
        json::Value{{"role", "system"}, {"content", kSystemMessage}},
        json::Value{{"role", "user"}, {"content", prompt}},
    });
    if (shape.maxCompletionTokens) {
        body["max_completion_tokens"] = kMaxCompletionTokens;
    } else {
        body["max_tokens"] = kMaxTokens;
    }
    if (shape.temperature) {
        body["temperature"] = 0.7;
    }
    if (shape.stream) {
        body["stream"] = true;
    }

    platform::HttpRequest request;
    // Joined as given: a base ending in "/" yields a double slash.
    request.url = effectiveApiBase(apiBase) + "/chat/completions";
    request.headers = {
        {"Authorization", "Bearer " + apiKey},
        {"Content-Type", std::string(kJsonType)},
        {"Accept", std::string(kJsonType)},
    };
    request.body = json::write(body, json::Style::Compact);
    return request;
}

Error statusError(const platform::HttpResponse& response) {
    std::string status = fmt::format("status {}", response.status);
    if (auto wait = platform::findHeader(response, "Retry-After"); wait && !wait->empty()) {
        status += fmt::format(" (Retry-After: {})", *wait);
    }
    const std::string message = serviceMessage(response.body);
    if (message.empty()) {
        return Error(status);
    }
    return Error(status, Error(message));
}

Result<ChatReply> readChatReply(const platform::HttpResponse& response) {
    if (response.status < 200 || response.status >= 400) {
        return std::unexpected(statusError(response));
    }
    const Json reply = Json::parse(repairUtf8(response.body), nullptr, false);
    if (reply.is_discarded()) {
        return fail("invalid reply: not JSON: " + excerpt(response.body));
    }
    if (!reply.is_object()) {
        return fail("invalid reply: not a JSON object");
    }
    const auto choices = reply.find("choices");
    if (choices == reply.end() || choices->is_null() || (choices->is_array() && choices->empty())) {
        return ChatReply{};
    }
    if (!choices->is_array()) {
        return fail("invalid reply: choices is not a list");
    }
    auto content = firstContent(choices->front());
    if (!content) {
        return std::unexpected(content.error());
    }
    return ChatReply{std::move(*content), memberText(choices->front(), "finish_reason")};
}

std::optional<RefusedParameter> refusedParameter(const platform::HttpResponse& response) {
    if (response.status != 400) {
        return std::nullopt;
    }
    const Json error = errorObject(response.body);
    const std::string param = memberText(error, "param");
    const std::string message =
        error.is_string() ? error.get<std::string>() : memberText(error, "message");
    constexpr std::pair<std::string_view, RefusedParameter> known[] = {
        {"max_tokens", RefusedParameter::MaxTokens},
        {"max_completion_tokens", RefusedParameter::MaxTokens},
        {"temperature", RefusedParameter::Temperature},
        {"stream", RefusedParameter::Stream},
    };
    for (const auto& [name, which] : known) {
        if (param == name) {
            return which;
        }
    }
    for (const auto& [name, which] : known) {
        if (param.empty() && names(message, name)) {
            return which;
        }
    }
    return std::nullopt;
}

}  // namespace velnarod::ai
