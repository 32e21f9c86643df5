#pragma once

// The chat-completion reply as an event stream: each event holds one JSON
// chunk whose first choice carries the next piece of the answer in
// delta.content; the last chunk names the finish reason, and the event
// "[DONE]" ends the stream. A service that fails part-way sends an event with
// an "error" object instead. A model that thinks first sends its reasoning in
// delta.reasoning_content (delta.reasoning with some servers), or as a
// leading <think> block of the content; either is kept apart from the answer.
// Asked for it, the service sends what the exchange cost in a last chunk's
// "usage".

#include "ai/event_stream.h"
#include "ai/notebook_content.h"
#include "ai/think_filter.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace velnarod::ai {

class ChatStream {
public:
    // Reads the next bytes of the body.
    void feed(std::string_view bytes);
    // The body has ended.
    void finish();

    // The answer so far, as well-formed UTF-8, without the reasoning.
    const std::string& text() const { return text_; }
    // The model's reasoning so far, as well-formed UTF-8.
    const std::string& reasoning() const { return reasoning_; }
    // The tokens the service said the exchange cost.
    const std::optional<TokenUsage>& usage() const { return usage_; }
    // Whether the body held at least one event, so that it is an event stream
    // and not a plain JSON reply.
    bool sawEvents() const { return events_ > 0; }
    // Whether "[DONE]" arrived.
    bool done() const { return done_; }
    // The finish reason the service gave, empty when it gave none.
    const std::string& finishReason() const { return finishReason_; }
    // The message of an error object inside the stream.
    const std::optional<std::string>& error() const { return error_; }

private:
    void take(const std::string& data);
    void takeDelta(const nlohmann::json& delta);
    void keep(ThinkFilter::Split split);

    EventStreamReader reader_;
    ThinkFilter thoughts_;
    std::string text_;
    std::string reasoning_;
    std::optional<TokenUsage> usage_;
    std::string finishReason_;
    std::optional<std::string> error_;
    std::size_t events_ = 0;
    bool begun_ = false;      // a byte other than a blank came
    bool plainJson_ = false;  // and it opened a JSON document
    bool done_ = false;
};

}  // namespace velnarod::ai
