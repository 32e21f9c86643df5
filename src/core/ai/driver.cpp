#include "ai/driver.h"

#include "ai/chat_request.h"
#include "ai/chat_stream.h"
#include "ai/request_memory.h"
#include "platform/http_transport.h"

#include <algorithm>
#include <string_view>

namespace velnarod::ai {

namespace {

using Clock = std::chrono::steady_clock;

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

// The user stopped it or it ran out of time: nothing of it is kept.
bool endedByCaller(const Error& error) {
    const std::string& root = error.root().message();
    return root == platform::kCancelledText || root == platform::kDeadlineText ||
           root == platform::kSilenceText;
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
        return fail("API call failed", Error("the reply ended before any answer"));
    }
    return contentOf(stream.text(), !ended || stream.finishReason() == "length");
}

Result<NotebookContent> readPlain(const platform::HttpResponse& response) {
    const auto reply = readChatReply(response);
    if (!reply) {
        return fail("API call failed", reply.error());
    }
    if (!reply->text) {
        return fail("no response from API");
    }
    return contentOf(*reply->text, reply->finishReason == "length");
}

Result<NotebookContent> readReply(const Result<platform::HttpResponse>& response,
                                  const ChatStream& stream) {
    if (!response) {
        // A connection that breaks off part-way leaves the student what came.
        if (!stream.text().empty() && !endedByCaller(response.error())) {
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

Result<Driver> NewDriver(std::string provider, std::string apiKey, std::string apiBase,
                         std::string model) {
    if (apiKey.empty()) {
        return fail("API key cannot be empty");
    }
    if (model.empty()) {
        return fail("model name cannot be empty");
    }
    Driver driver;
    driver.client = platform::newHttpTransport();
    driver.provider = std::move(provider);
    driver.model = std::move(model);
    driver.apiBase = std::move(apiBase);
    driver.apiKey = std::move(apiKey);
    return driver;
}

Result<platform::HttpResponse> Driver::send(const Context& ctx, const std::string& prompt,
                                            const RequestShape& shape, ChatStream& stream) const {
    const platform::HttpRequest request = buildChatRequest(apiBase, apiKey, model, prompt, shape);
    const auto now = Clock::now();
    if (!shape.stream) {
        return client->post(request, std::min(ctx.deadline, now + kPlainLimit), ctx.stop);
    }
    std::size_t bytes = 0;
    platform::Streaming streaming;
    streaming.silence = kSilenceLimit;
    streaming.onBody = [&](std::string_view piece) {
        bytes += piece.size();
        const std::size_t before = stream.text().size();
        stream.feed(piece);
        // Only the answer's growth is news; an error body or a keep-alive is not.
        if (ctx.onProgress && stream.text().size() != before) {
            ctx.onProgress(ReplyProgress{bytes, stream.text()});
        }
    };
    auto response = client->postStreaming(request, std::min(ctx.deadline, now + kStreamingLimit),
                                          ctx.stop, streaming);
    stream.finish();
    return response;
}

Result<NotebookContent> Driver::GenerateNotebookContent(const Context& ctx, const std::string& task,
                                                        const std::string& language) const {
    return CompletePrompt(ctx, buildPrompt(task, language));
}

Result<NotebookContent> Driver::CompletePrompt(const Context& ctx,
                                               const std::string& prompt) const {
    RequestShape shape = rememberedShape(apiBase, model);
    for (int adapted = 0;; ++adapted) {
        ChatStream stream;
        const auto response = send(ctx, prompt, shape, stream);
        if (response && adapted < kMaxAdaptations) {
            const auto refused = refusedParameter(*response);
            if (refused && adapt(*refused, shape)) {
                rememberShape(apiBase, model, shape);
                continue;
            }
        }
        return readReply(response, stream);
    }
}

}  // namespace velnarod::ai
