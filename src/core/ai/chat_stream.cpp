#include "ai/chat_stream.h"

#include "ai/chat_request.h"
#include "json_member.h"

#include <vector>

#include <nlohmann/json.hpp>

namespace velnarod::ai {

namespace {

using Json = nlohmann::json;

std::string errorMessage(const Json& error) {
    if (error.is_string()) {
        return error.get<std::string>();
    }
    if (auto message = stringMember(error, "message")) {
        return *message;
    }
    return error.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

// A service that does not stream answers with one JSON document instead: it
// is read whole from the body once it has come, and not held here too.
void ChatStream::feed(std::string_view bytes) {
    if (!begun_) {
        const auto first = bytes.find_first_not_of(" \t\r\n");
        if (first == std::string_view::npos) {
            return;
        }
        begun_ = true;
        plainJson_ = bytes[first] == '{' || bytes[first] == '[';
    }
    if (plainJson_) {
        return;
    }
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
    keep(thoughts_.finish());
}

void ChatStream::keep(ThinkFilter::Split split) {
    text_ += split.answer;
    reasoning_ += split.reasoning;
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
    const Json chunk = parseLenientJson(data);
    if (!chunk.is_object()) {
        return;  // keep-alive or a broken chunk: the answer goes on without it
    }
    if (const auto error = chunk.find("error"); error != chunk.end() && !error->is_null()) {
        error_ = errorMessage(*error);
        return;
    }
    if (auto usage = usageOf(chunk)) {
        usage_ = usage;
    }
    const auto choices = chunk.find("choices");
    if (choices == chunk.end() || !choices->is_array() || choices->empty()) {
        return;
    }
    const Json& choice = choices->front();
    if (choice.is_object() && choice.contains("delta")) {
        takeDelta(choice["delta"]);
    }
    if (auto reason = stringMember(choice, "finish_reason")) {
        finishReason_ = *reason;
    }
}

void ChatStream::takeDelta(const Json& delta) {
    reasoning_ += reasoningOf(delta);
    if (auto piece = stringMember(delta, "content")) {
        keep(thoughts_.feed(*piece));
    }
}

}  // namespace velnarod::ai
