/*
 * Runs a connection test as a loop that the caller drives: send request(), hand the outcome to
 * finish(), and repeat while that returns nothing. Between rounds only the shape can change, so a
 * repeated request differs from the last one through it alone.
 */
#include "ai/probe_exchange.h"

#include "ai/chat_request.h"
#include "ai/chat_stream.h"

namespace velnarod::ai {

namespace {

// A streamed answer is read whole: one token is all it brings.
Status readAnswer(const HttpResponse& response) {
    ChatStream stream;
    stream.feed(response.body);
    stream.finish();
    // Without events the body is not a stream, so it is read as one plain chat reply instead.
    if (!stream.sawEvents()) {
        if (auto reply = readChatReply(response); !reply) {
            return std::unexpected(std::move(reply.error()));
        }
        return {};
    }
    if (stream.error()) {
        return std::unexpected(Error(*stream.error()));
    }
    return {};
}

}  // namespace

// shape_ reads the members, not the moved-from parameters, so it must stay declared after them.
ProbeExchange::ProbeExchange(std::string apiBase, std::string apiKey, std::string model)
    : apiBase_(std::move(apiBase)), apiKey_(std::move(apiKey)), model_(std::move(model)),
      shape_(apiBase_, model_) {}

HttpRequest ProbeExchange::request() const {
    return buildProbeRequest(apiBase_, apiKey_, model_, shape_.get());
}

std::optional<Status> ProbeExchange::finish(const Result<HttpResponse>& response) {
    if (!response) {
        return fail("API call failed", Error(response.error()));
    }
    if (response->status < 200 || response->status >= 400) {
        if (shape_.adaptTo(*response)) {
            return std::nullopt;
        }
        return fail("API call failed", statusError(*response));
    }
    if (auto answered = readAnswer(*response); !answered) {
        return fail("API call failed", std::move(answered.error()));
    }
    return Status{};
}

}  // namespace velnarod::ai
