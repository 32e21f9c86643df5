#include "generation/generation.h"

namespace velnarod::generation {
namespace {

Result<ai::Driver> driverFor(const GenerationRequest& request) {
    const auto& settings = request.settings;
    return ai::NewDriver(request.provider, settings.APIKey, settings.APIBase, settings.Model);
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

Result<std::shared_ptr<notebook::Generator>> generateNotebook(const GenerationRequest& request,
                                                              const GenerationContext& ctx,
                                                              const ProgressCallback& progress) {
    (void)progress;  // the reply arrives whole: there is nothing to report before it
    auto driver = driverFor(request);
    if (!driver) {
        return std::unexpected(driver.error());
    }
    auto content = driver->GenerateNotebookContent(ctx, request.task, request.language);
    if (!content) {
        return std::unexpected(content.error());
    }
    std::shared_ptr<notebook::Generator> generator = notebook::NewGenerator();
    generator->AddTitleCell(request.projectName, request.task);
    generator->AddCellsFromAIResponse(*content);
    return generator;
}

}  // namespace velnarod::generation
