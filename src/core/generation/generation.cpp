/*
 * Turns a request into the chat exchange to send and, once there is a notebook, into the record
 * the history keeps of it. Each function that needs a driver builds its own from the request's
 * provider and settings, so no state passes between calls. A follow-up takes its prompt from
 * buildFollowUpPrompt, a first generation from the driver.
 */
#include "generation/generation.h"

#include "ai/follow_up_prompt.h"

namespace velnarod::generation {
namespace {

Result<ai::Driver> driverFor(const GenerationRequest& request) {
    const auto& settings = request.settings;
    return ai::NewDriver(request.provider, settings.APIKey, settings.APIBase, settings.Model);
}

// The prompt the request sends: a follow-up's own, else the generation's.
std::string promptOf(const ai::Driver& driver, const GenerationRequest& request) {
    if (const auto& followUp = request.followUp) {
        return ai::buildFollowUpPrompt(followUp->cells,
                                       {request.task, followUp->instruction, request.language});
    }
    return driver.buildPrompt(request.task, request.language);
}

}  // namespace

// Builds a driver only to see whether that works, then drops it; notebookExchange passes on a
// refusal from the same step.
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
    // Only a follow-up goes on to promptOf, which then takes its first branch.
    if (!request.followUp) {
        return driver->notebookExchange(request.task, request.language);
    }
    return driver->promptExchange(promptOf(*driver, request));
}

// The title is known by place and type alone: markdown, code, markdown gives the last two cells,
// while a notebook that opens with code keeps them all.
std::vector<notebook::Cell> followUpCells(const notebook::Notebook& notebook) {
    const auto& cells = notebook.Cells;
    const bool titled = !cells.empty() && cells.front().CellType == "markdown";
    return {cells.begin() + (titled ? 1 : 0), cells.end()};
}

history::Version generatedVersion(const GenerationRequest& request,
                                  const notebook::Notebook& notebook, std::string created) {
    history::Version version;
    version.origin = request.followUp ? history::Origin::FollowUp : history::Origin::Generated;
    version.task = request.task;
    if (request.followUp) {
        version.instruction = request.followUp->instruction;
    }
    // Without a driver the prompt stays empty, and the rest of the record is still filled in.
    if (auto driver = driverFor(request)) {
        version.prompt = promptOf(*driver, request);
    }
    version.provider = request.provider;
    version.model = request.settings.Model;
    version.created = std::move(created);
    version.cells = static_cast<int>(notebook.Cells.size());
    return version;
}

// The title goes in before any reply cell, since followUpCells looks for it at the front.
std::shared_ptr<notebook::Generator> titleNotebook(const GenerationRequest& request) {
    std::shared_ptr<notebook::Generator> generator = notebook::NewGenerator();
    generator->AddTitleCell(request.projectName, request.task);
    return generator;
}

}  // namespace velnarod::generation
