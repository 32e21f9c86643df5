#pragma once

// One generation, top-down: the request the user made, checked on the
// interface thread; then the chat exchange, the reply's cells and the notebook
// they make. Nothing here reads the shared configuration: everything comes in
// with the request.

#include "ai/driver.h"
#include "config/config.h"
#include "error.h"
#include "history/project_index.h"
#include "notebook/generator.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velnarod::generation {

// How long one generation may take in all. The reply is read as it arrives,
// so this is the driver's bound for a streamed reply; the driver itself
// narrows it for a service that cannot stream (ai::kPlainLimit) and ends an
// exchange after ai::kSilenceLimit without a byte.
inline constexpr std::chrono::seconds kGenerationDeadline = ai::kStreamingLimit;

// Progress is reported at most this often (and not at all before the reply's
// first byte).
inline constexpr std::chrono::milliseconds kProgressInterval{100};

// A change asked of a notebook the model wrote: the answer is the whole
// revised notebook, which then gets a title cell of its own like any other.
struct FollowUp {
    std::string instruction;
    std::vector<notebook::Cell> cells;  // the notebook as shown, less its title cell
};

// Everything a generation needs, captured on the interface thread when the
// user asks for it and never read again from the widgets or the
// configuration.
struct GenerationRequest {
    std::string provider;             // the provider's key, e.g. "openai"
    config::ProviderConfig settings;  // a copy of that provider's stored settings
    std::string task;                 // the task description as typed
    std::string projectName;          // already defaulted: never empty
    std::string language;             // "zh_CN" or "en_US": the notebook's language
    // Set for a change of the shown notebook; `task` is then the task the
    // project was started with.
    std::optional<FollowUp> followUp;
};

// A notebook made from a reply, and whether the reply's end was missing (the
// token limit, a broken connection, an open fence): the notebook then holds
// the complete blocks only.
struct GeneratedNotebook {
    std::shared_ptr<notebook::Generator> generator;
    bool cutOff = false;
    std::optional<ai::TokenUsage> usage;  // when the service said what it cost
};

// Whether the request's provider settings can make a request at all (a key and
// a model are set). The error carries the refusal's own text, which the
// interface replaces with its own message. Cheap: call it before starting a
// job.
Status checkRequest(const GenerationRequest& request);

// The cells of `notebook` that a follow-up carries: all but the title cell
// the program wrote first.
std::vector<notebook::Cell> followUpCells(const notebook::Notebook& notebook);

// The exchange that asks the request's provider for the notebook, or the
// refusal of checkRequest.
Result<ai::ChatExchange> notebookExchange(const GenerationRequest& request);

// What the history keeps of a generation beside its notebook: where it came
// from (the task, a follow-up's instruction, the prompt sent, the provider and
// model) and what it holds. The parent is the caller's to set.
// `created` is UTC, "YYYY-MM-DDTHH:MM:SSZ".
history::Version generatedVersion(const GenerationRequest& request,
                                  const notebook::Notebook& notebook, std::string created);

// The notebook with the request's title cell alone, for the reply's blocks
// to be added to as they come (notebook::Generator::AddReplyCells).
std::shared_ptr<notebook::Generator> titleNotebook(const GenerationRequest& request);

}  // namespace velnarod::generation
