#pragma once

// The chat-completion reply as an event stream: each event holds one JSON
// chunk whose first choice carries the next piece of the answer in
// delta.content; the last chunk names the finish reason, and the event
// "[DONE]" ends the stream. A service that fails part-way sends an event with
// an "error" object instead.

#include "ai/event_stream.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace velnarod::ai {

class ChatStream {
public:
    // Reads the next bytes of the body.
    void feed(std::string_view bytes);
    // The body has ended.
    void finish();

    // The answer so far, as well-formed UTF-8.
    const std::string& text() const { return text_; }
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

    EventStreamReader reader_;
    std::string text_;
    std::string finishReason_;
    std::optional<std::string> error_;
    std::size_t events_ = 0;
    bool done_ = false;
};

}  // namespace velnarod::ai
