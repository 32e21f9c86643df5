#include "ai/driver.h"

#include "ai/chat_request.h"
#include "platform/http_transport.h"

namespace velnarod::ai {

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

Result<NotebookContent> Driver::GenerateNotebookContent(const Context& ctx, const std::string& task,
                                                        const std::string& language) const {
    return CompletePrompt(ctx, buildPrompt(task, language));
}

Result<NotebookContent> Driver::CompletePrompt(const Context& ctx,
                                               const std::string& prompt) const {
    const platform::HttpRequest request = buildChatRequest(apiBase, apiKey, model, prompt);
    const auto response = client->post(request, ctx.deadline, ctx.stop);
    if (!response) {
        return fail("API call failed", response.error());
    }
    const auto reply = readChatReply(*response);
    if (!reply) {
        return fail("API call failed", reply.error());
    }
    if (!reply->has_value()) {
        return fail("no response from API");
    }
    return NotebookContent{parseNotebookContent(**reply)};
}

}  // namespace velnarod::ai
