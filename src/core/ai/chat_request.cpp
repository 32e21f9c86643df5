#include "ai/chat_request.h"

#include "json_writer.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace velnarod::ai {

namespace {

using Json = nlohmann::json;

constexpr std::string_view kJsonType = "application/json; charset=utf-8";

// The service's own explanation, from an OpenAI-style error object.
std::string serviceMessage(const std::string& body) {
    const Json reply = Json::parse(body, nullptr, false);
    if (!reply.is_object() || !reply.contains("error")) {
        return {};
    }
    const Json& error = reply["error"];
    if (error.is_string()) {
        return error.get<std::string>();
    }
    if (error.is_object() && error.contains("message") && error["message"].is_string()) {
        return error["message"].get<std::string>();
    }
    return {};
}

Error statusError(const platform::HttpResponse& response) {
    const std::string message = serviceMessage(response.body);
    if (message.empty()) {
        return Error(fmt::format("status {}", response.status));
    }
    return Error(fmt::format("status {}: {}", response.status, message));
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
                                       const std::string& model, const std::string& prompt) {
    json::Value body = json::Value::object();
    body["model"] = model;
    body["messages"] = json::Value::array({
        json::Value{{"role", "system"}, {"content", kSystemMessage}},
        json::Value{{"role", "user"}, {"content", prompt}},
    });
    body["max_tokens"] = 4000;
    body["temperature"] = 0.7;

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

Result<std::optional<std::string>> readChatReply(const platform::HttpResponse& response) {
    if (response.status < 200 || response.status >= 400) {
        return std::unexpected(statusError(response));
    }
    const Json reply = Json::parse(response.body, nullptr, false);
    if (reply.is_discarded() || !reply.is_object()) {
        return fail("invalid reply: not a JSON object");
    }
    const auto choices = reply.find("choices");
    if (choices == reply.end() || choices->is_null() || (choices->is_array() && choices->empty())) {
        return std::optional<std::string>();
    }
    if (!choices->is_array()) {
        return fail("invalid reply: choices is not a list");
    }
    auto content = firstContent(choices->front());
    if (!content) {
        return std::unexpected(content.error());
    }
    return std::optional<std::string>(std::move(*content));
}

}  // namespace velnarod::ai
