#include "generation/generation.h"

namespace velnarod::generation {
namespace {

Result<ai::Driver> driverFor(const GenerationRequest& request) {
    const auto& settings = request.settings;
    return ai::NewDriver(request.provider, settings.APIKey, settings.APIBase, settings.Model);
}

// Hands each piece of the reply on, but no more often than kProgressInterval:
// a reply may come in thousands of tiny pieces.
std::function<void(const ai::ReplyProgress&)> throttled(const ProgressCallback& progress) {
    using Clock = std::chrono::steady_clock;
    const auto begun = Clock::now();
    auto last = std::make_shared<Clock::time_point>(begun - kProgressInterval);
    return [progress, begun, last](const ai::ReplyProgress& piece) {
        const auto now = Clock::now();
        if (now - *last < kProgressInterval) {
            return;
        }
        *last = now;
        progress(GenerationProgress{piece.bytes, piece.text, now - begun});
    };
}

}  // namespace

GenerationContext contextFromNow(std::stop_token stop) {
    return {std::chrono::steady_clock::now() + kGenerationDeadline, std::move(stop)};
}

Status checkRequest(const GenerationRequest& request) {
    if (auto driver = driverFor(request); !driver) {
        return std::unexpected(driver.error());
    }
    return {};
}

Result<GeneratedNotebook> generateNotebook(const GenerationRequest& request,
                                           const GenerationContext& ctx,
                                           const ProgressCallback& progress) {
    auto driver = driverFor(request);
    if (!driver) {
        return std::unexpected(driver.error());
    }
    GenerationContext reporting = ctx;
    if (progress) {
        reporting.onProgress = throttled(progress);
    }
    auto content = driver->GenerateNotebookContent(reporting, request.task, request.language);
    if (!content) {
        return std::unexpected(content.error());
    }
    std::shared_ptr<notebook::Generator> generator = notebook::NewGenerator();
    generator->AddTitleCell(request.projectName, request.task);
    generator->AddCellsFromAIResponse(*content);
    return GeneratedNotebook{std::move(generator), content->CutOff};
}

std::shared_ptr<notebook::Generator> titleNotebook(const GenerationRequest& request) {
    std::shared_ptr<notebook::Generator> generator = notebook::NewGenerator();
    generator->AddTitleCell(request.projectName, request.task);
    return generator;
}

std::shared_ptr<notebook::Generator> notebookSoFar(const notebook::Generator& titled,
                                                   const std::string& textSoFar) {
    auto generator = std::make_shared<notebook::Generator>(titled);
    generator->AddCellsFromAIResponse(ai::NotebookContent{ai::parseNotebookContent(textSoFar)});
    return generator;
}

}  // namespace velnarod::generation
