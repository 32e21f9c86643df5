#include "ai/driver.h"

#include "ai/request_memory.h"

#include <string_view>

namespace velnarod::ai {

namespace {

// Each refused parameter is changed once, so this is never reached in
// practice; it only keeps a confused service from keeping us in a loop.
constexpr int kMaxAdaptations = 3;

// Changes what the service refused; false when that was changed already.
bool adapt(RefusedParameter refused, RequestShape& shape) {
    bool* setting = nullptr;
    bool wanted = false;
    switch (refused) {
    case RefusedParameter::Stream:
        setting = &shape.stream;
        break;
    case RefusedParameter::MaxTokens:
        setting = &shape.maxCompletionTokens;
        wanted = true;
        break;
    case RefusedParameter::Temperature:
        setting = &shape.temperature;
        break;
    }
    if (*setting == wanted) {
        return false;
    }
    *setting = wanted;
    return true;
}

// A model that stops mid-block leaves an odd number of fences.
bool endsInsideOpenFence(std::string_view text) {
    std::size_t fences = 0;
    for (auto at = text.find("```"); at != std::string_view::npos; at = text.find("```", at + 3)) {
        ++fences;
    }
    return fences % 2 == 1;
}

// The user stopped it, it ran out of time, or it was sent elsewhere: nothing
// of it is kept.
bool endedOnPurpose(const Error& error) {
    for (const ErrorKind kind :
         {ErrorKind::Cancelled, ErrorKind::TimedOut, ErrorKind::Silence, ErrorKind::Redirected}) {
        if (error.has(kind)) {
            return true;
        }
    }
    return false;
}

bool errorStatus(int status) {
    return status < 200 || status >= 400;
}

NotebookContent contentOf(const std::string& text, bool cutOff) {
    return NotebookContent{parseNotebookContent(text), cutOff || endsInsideOpenFence(text)};
}

Result<NotebookContent> readStream(const ChatStream& stream) {
    if (stream.error()) {
        return fail("API call failed", Error(*stream.error()));
    }
    // Some servers end the stream after the finish reason without "[DONE]";
    // without either, the connection ended before the answer did.
    const bool ended = stream.done() || !stream.finishReason().empty();
    if (!ended && stream.text().empty()) {
        return fail("API call failed",
                    Error(ErrorKind::CutOff, "the reply ended before any answer"));
    }
    return contentOf(stream.text(), !ended || stream.finishReason() == "length");
}

Result<NotebookContent> readPlain(const HttpResponse& response) {
    const auto reply = readChatReply(response);
    if (!reply) {
        return fail("API call failed", reply.error());
    }
    if (!reply->text) {
        return fail(ErrorKind::InvalidReply, "no response from API");
    }
    return contentOf(*reply->text, reply->finishReason == "length");
}

Result<NotebookContent> readReply(const Result<HttpResponse>& response, const ChatStream& stream) {
    if (!response) {
        // A connection that breaks off part-way leaves the student what came.
        if (!stream.text().empty() && !endedOnPurpose(response.error())) {
            return contentOf(stream.text(), true);
        }
        return fail("API call failed", response.error());
    }
    if (errorStatus(response->status)) {
        return fail("API call failed", statusError(*response));
    }
    return stream.sawEvents() ? readStream(stream) : readPlain(*response);
}

}  // namespace

ChatExchange::ChatExchange(std::string apiBase, std::string apiKey, std::string model,
                           std::string prompt)
    : apiBase_(std::move(apiBase)), apiKey_(std::move(apiKey)), model_(std::move(model)),
      prompt_(std::move(prompt)), shape_(rememberedShape(apiBase_, model_)) {}

HttpRequest ChatExchange::request() const {
    return buildChatRequest(apiBase_, apiKey_, model_, prompt_, shape_);
}

std::chrono::seconds ChatExchange::limit() const {
    return shape_.stream ? std::chrono::seconds(kStreamingLimit) : kPlainLimit;
}

std::optional<std::chrono::seconds> ChatExchange::silenceLimit() const {
    return shape_.stream ? std::optional(kSilenceLimit) : std::nullopt;
}

bool ChatExchange::feed(std::string_view piece) {
    if (!shape_.stream) {
        return false;
    }
    const std::size_t before = stream_.text().size();
    stream_.feed(piece);
    return stream_.text().size() != before;
}

std::optional<Result<NotebookContent>> ChatExchange::finish(const Result<HttpResponse>& response) {
    stream_.finish();
    if (response && adapted_ < kMaxAdaptations) {
        const auto refused = refusedParameter(*response);
        if (refused && adapt(*refused, shape_)) {
            rememberShape(apiBase_, model_, shape_);
            ++adapted_;
            stream_ = ChatStream();
            return std::nullopt;
        }
    }
    return readReply(response, stream_);
}

Result<Driver> NewDriver(std::string provider, std::string apiKey, std::string apiBase,
                         std::string model) {
    if (apiKey.empty()) {
        return fail("API key cannot be empty");
    }
    if (model.empty()) {
        return fail("model name cannot be empty");
    }
    Driver driver;
    driver.provider = std::move(provider);
    driver.model = std::move(model);
    driver.apiBase = std::move(apiBase);
    driver.apiKey = std::move(apiKey);
    return driver;
}

ChatExchange Driver::notebookExchange(const std::string& task, const std::string& language) const {
    return promptExchange(buildPrompt(task, language));
}

ChatExchange Driver::promptExchange(std::string prompt) const {
    return ChatExchange(apiBase, apiKey, model, std::move(prompt));
}

}  // namespace velnarod::ai
