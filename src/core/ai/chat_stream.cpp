#include "ai/chat_stream.h"

#include "utf8.h"

#include <vector>

#include <nlohmann/json.hpp>

namespace velnarod::ai {

namespace {

using Json = nlohmann::json;

// The text of a string member, or nothing when it is missing or not a string.
std::optional<std::string> stringAt(const Json& object, const char* name) {
    if (!object.is_object()) {
        return std::nullopt;
    }
    const auto it = object.find(name);
    if (it == object.end() || !it->is_string()) {
        return std::nullopt;
    }
    return it->get<std::string>();
}

std::string errorMessage(const Json& error) {
    if (error.is_string()) {
        return error.get<std::string>();
    }
    if (auto message = stringAt(error, "message")) {
        return *message;
    }
    return error.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

void ChatStream::feed(std::string_view bytes) {
    std::vector<std::string> events;
    reader_.feed(bytes, events);
    for (const std::string& data : events) {
        take(data);
    }
}

void ChatStream::finish() {
    std::vector<std::string> events;
    reader_.finish(events);
    for (const std::string& data : events) {
        take(data);
    }
}

void ChatStream::take(const std::string& data) {
    ++events_;
    if (done_ || error_) {
        return;  // nothing after the end counts
    }
    if (data == "[DONE]") {
        done_ = true;
        return;
    }
    // A character cut between two events leaves a stray byte in each.
    const Json chunk = Json::parse(repairUtf8(data), nullptr, false);
    if (!chunk.is_object()) {
        return;  // keep-alive or a broken chunk: the answer goes on without it
    }
    if (const auto error = chunk.find("error"); error != chunk.end() && !error->is_null()) {
        error_ = errorMessage(*error);
        return;
    }
    const auto choices = chunk.find("choices");
    if (choices == chunk.end() || !choices->is_array() || choices->empty()) {
        return;
    }
    const Json& choice = choices->front();
    if (choice.is_object() && choice.contains("delta")) {
        if (auto piece = stringAt(choice["delta"], "content")) {
            text_ += *piece;
        }
    }
    if (auto reason = stringAt(choice, "finish_reason")) {
        finishReason_ = *reason;
    }
}

}  // namespace velnarod::ai
