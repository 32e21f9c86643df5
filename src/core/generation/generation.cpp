#include "generation/generation.h"

namespace velnarod::generation {
namespace {

Result<ai::Driver> driverFor(const GenerationRequest& request) {
    const auto& settings = request.settings;
    return ai::NewDriver(request.provider, settings.APIKey, settings.APIBase, settings.Model);
}

}  // namespace

Status checkRequest(const GenerationRequest& request) {
    if (auto driver = driverFor(request); !driver) {
        return std::unexpected(driver.error());
    }
    return {};
}

Result<ai::ChatExchange> notebookExchange(const GenerationRequest& request) {
    auto driver = driverFor(request);
    if (!driver) {
        return std::unexpected(driver.error());
    }
    return driver->notebookExchange(request.task, request.language);
}

GeneratedNotebook notebookFrom(const GenerationRequest& request,
                               const ai::NotebookContent& content) {
    std::shared_ptr<notebook::Generator> generator = titleNotebook(request);
    generator->AddCellsFromAIResponse(content);
    return GeneratedNotebook{std::move(generator), content.CutOff};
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
