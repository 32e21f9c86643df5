/*
 * Carries one chat completion from request to parsed answer while the caller does the I/O. Body
 * pieces pass through feed() into the stream reader, and the grown answer goes on to the block
 * parser, so cells can be taken before the reply ends. finish() then either resets both and asks
 * for a resend, or turns the response and the gathered text into the outcome. The request shape
 * and the retry count outlive a resend, so the next request() reflects what the last refusal
 * taught.
 */
#include "ai/driver.h"

#include "ai/error_advice.h"
#include "config/provider_info.h"

#include <algorithm>
#include <random>
#include <string_view>

namespace velnarod::ai {

namespace {

// A model that stops mid-block leaves an odd number of fences.
bool endsInsideOpenFence(std::string_view text) {
    // Text with one opening fence and no closing one counts 1 and is open; a closed block counts 2
    // and is not. The search resumes past the three backticks, so no backtick is counted twice.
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

// 200 to 399 passes, so a 3xx response that gets here is read as a reply.
bool errorStatus(int status) {
    return status < 200 || status >= 400;
}

bool blank(std::string_view text) {
    return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

// The blocks the parser still holds once `text` is the whole answer.
Result<NotebookContent> contentOf(IncrementalReplyParser& parser, const std::string& text,
                                  const std::string& reasoning, bool cutOff,
                                  const std::optional<TokenUsage>& usage) {
    // Checked before the parser is finished: a blank answer fails here only if reasoning came with
    // it. Without reasoning it goes on and gives content without a service error.
    if (blank(text) && !reasoning.empty()) {
        return fail("API call failed",
                    Error(ErrorKind::ThoughtOnly,
                          "the model spent its whole answer on reasoning and wrote nothing"));
    }
    // The parser gets the whole text again, including what advance() has seen, and take() hands
    // out just the blocks not yet taken.
    parser.finish(text);
    return NotebookContent{parser.take(), cutOff || endsInsideOpenFence(text), usage};
}

// A little randomness, so that clients held back together do not come back together.
std::chrono::milliseconds withJitter(std::chrono::seconds wait) {
    // One generator per thread, seeded at its first use, so concurrent exchanges need no lock.
    static thread_local std::minstd_rand random{std::random_device{}()};
    // The jitter is only added, so the wait is never shorter than asked. For 5 s the spread is 250
    // ms + 1 s, giving 5000 to 6250 ms; the division is in whole seconds, so 4 s gets just the 250
    // ms.
    const auto spread = std::chrono::milliseconds(250) + wait / 5;
    std::uniform_int_distribution<long long> pick(0, spread.count());
    return wait + std::chrono::milliseconds(pick(random));
}

// An error event wins over text that came before it. Otherwise a stream without a proper end still
// yields its text, marked as cut off, and fails only when there is none.
Result<NotebookContent> readStream(const ChatStream& stream, IncrementalReplyParser& parser) {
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
    return contentOf(parser, stream.text(), stream.reasoning(),
                     !ended || stream.finishReason() == "length", stream.usage());
}

Result<NotebookContent> readPlain(const HttpResponse& response, IncrementalReplyParser& parser) {
    const auto reply = readChatReply(response);
    if (!reply) {
        return fail("API call failed", reply.error());
    }
    if (!reply->text) {
        return fail(ErrorKind::InvalidReply, "no response from API");
    }
    return contentOf(parser, *reply->text, reply->reasoning, reply->finishReason == "length",
                     reply->usage);
}

Result<NotebookContent> readReply(const Result<HttpResponse>& response, const ChatStream& stream,
                                  IncrementalReplyParser& parser) {
    // With no response there is no status to judge, so the partial text decides: it is kept as a
    // cut-off answer unless the exchange was ended on purpose.
    if (!response) {
        // A connection that breaks off part-way leaves the student what came.
        if (!stream.text().empty() && !endedOnPurpose(response.error())) {
            return contentOf(parser, stream.text(), stream.reasoning(), true, stream.usage());
        }
        return fail("API call failed", response.error());
    }
    // Tested before the body is read either way, so an error body is not taken for an answer.
    if (errorStatus(response->status)) {
        return fail("API call failed", statusError(*response));
    }
    return stream.sawEvents() ? readStream(stream, parser) : readPlain(*response, parser);
}

}  // namespace

// shape_ reads the members, not the parameters, which have been moved from by then. This relies on
// apiBase_ and model_ being declared before shape_.
ChatExchange::ChatExchange(std::string apiBase, std::string apiKey, std::string model,
                           std::string prompt)
    : apiBase_(std::move(apiBase)), apiKey_(std::move(apiKey)), model_(std::move(model)),
      prompt_(std::move(prompt)), shape_(apiBase_, model_) {}

HttpRequest ChatExchange::request() const {
    return buildChatRequest(apiBase_, apiKey_, model_, prompt_, shape_.get());
}

std::chrono::seconds ChatExchange::limit() const {
    return shape_.get().stream ? std::chrono::seconds(kStreamingLimit) : kPlainLimit;
}

std::optional<std::chrono::seconds> ChatExchange::silenceLimit() const {
    return shape_.get().stream ? std::optional(kSilenceLimit) : std::nullopt;
}

// A request that does not stream leaves the stream reader untouched, so finish() reads the body
// from the response instead.
Growth ChatExchange::feed(std::string_view piece) {
    if (!shape_.get().stream) {
        return {};
    }
    // Both texts only grow by appending, so comparing sizes is enough to tell whether this piece
    // brought something.
    const std::size_t answer = stream_.text().size();
    const std::size_t reasoning = stream_.reasoning().size();
    stream_.feed(piece);
    const Growth growth{stream_.text().size() != answer, stream_.reasoning().size() != reasoning};
    if (growth.answer) {
        parser_.advance(stream_.text());
    }
    return growth;
}

std::optional<Result<NotebookContent>> ChatExchange::finish(const Result<HttpResponse>& response) {
    // Flushes a last event that lacks its closing line; text it adds reaches the parser through
    // contentOf().
    stream_.finish();
    // Adaptation is tried first and uses up no retry. Stream and parser are replaced together, or
    // the next reply would be appended to the old one.
    if (response && (adapted(*response) || willRetry(*response))) {
        stream_ = ChatStream();
        parser_ = IncrementalReplyParser();
        return std::nullopt;
    }
    return readReply(response, stream_, parser_);
}

bool ChatExchange::adapted(const HttpResponse& response) {
    if (!shape_.adaptTo(response)) {
        return false;
    }
    // Clears the wait left by an earlier rate limit, so the adapted request goes out at once.
    retryDelay_ = {};
    return true;
}

// Decides on a resend after a 429 and sets its delay. The wait comes from the response's own
// field, then from the message wording, then from kRetryWait. The limit is checked before jitter,
// so exactly 60 s is still accepted though the real delay may be longer. A refusal leaves retries_
// unchanged.
bool ChatExchange::willRetry(const HttpResponse& response) {
    if (response.status != 429 || retries_ >= kMaxRetries) {
        return false;
    }
    const Error error = statusError(response);
    if (outOfQuota(error.details())) {
        return false;
    }
    auto wait = error.details().retryAfterSeconds;
    if (!wait) {
        wait = waitFromMessage(error.details().serviceMessage);
    }
    const std::chrono::seconds seconds(wait.value_or(kRetryWait.count()));
    if (seconds > kLongestRetryWait) {
        return false;
    }
    ++retries_;
    retryDelay_ = withJitter(seconds);
    return true;
}

Result<Driver> NewDriver(std::string provider, std::string apiKey, std::string apiBase,
                         std::string model) {
    // The provider is looked up here, before it is moved into the driver below.
    if (apiKey.empty() && !config::keyOptional(provider)) {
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

// The exchange gets its own copies of the address, key and model, so it does not depend on this
// driver staying alive.
ChatExchange Driver::promptExchange(std::string prompt) const {
    return ChatExchange(apiBase, apiKey, model, std::move(prompt));
}

}  // namespace velnarod::ai
