#pragma once

// One generation, top-down: the request the user made, checked on the
// interface thread; then the chat exchange, the reply's cells and the notebook
// they make. Nothing here reads the shared configuration: everything comes in
// with the request.

#include "ai/driver.h"
#include "config/config.h"
#include "error.h"
#include "notebook/generator.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace velnarod::generation {

// How long one generation may take in all. The reply is read as it arrives,
// so this is the driver's bound for a streamed reply; the driver itself
// narrows it for a service that cannot stream (ai::kPlainLimit) and ends an
// exchange after ai::kSilenceLimit without a byte.
inline constexpr std::chrono::seconds kGenerationDeadline = ai::kStreamingLimit;

// Progress is reported at most this often (and not at all before the reply's
// first byte).
inline constexpr std::chrono::milliseconds kProgressInterval{100};

// Everything a generation needs, captured on the interface thread when the
// user asks for it and never read again from the widgets or the
// configuration.
struct GenerationRequest {
    std::string provider;             // the provider's key, e.g. "openai"
    config::ProviderConfig settings;  // a copy of that provider's stored settings
    std::string task;                 // the task description as typed
    std::string projectName;          // already defaulted: never empty
    std::string language;             // "zh_CN" or "en_US": the notebook's language
};

// A notebook made from a reply, and whether the reply's end was missing (the
// token limit, a broken connection, an open fence): the notebook then holds
// the complete blocks only.
struct GeneratedNotebook {
    std::shared_ptr<notebook::Generator> generator;
    bool cutOff = false;
};

// Whether the request's provider settings can make a request at all (a key and
// a model are set). The error carries the refusal's own text, which the
// interface replaces with its own message. Cheap: call it before starting a
// job.
Status checkRequest(const GenerationRequest& request);

// The exchange that asks the request's provider for the notebook, or the
// refusal of checkRequest.
Result<ai::ChatExchange> notebookExchange(const GenerationRequest& request);

// The notebook of a complete reply: the title cell from the project name and
// the task, then the reply's cells.
GeneratedNotebook notebookFrom(const GenerationRequest& request,
                               const ai::NotebookContent& content);

// The notebook with the request's title cell alone, to start notebookSoFar from.
std::shared_ptr<notebook::Generator> titleNotebook(const GenerationRequest& request);

// The notebook as far as a reply that is still arriving goes: a copy of
// `titled` (so the title's time of generation stays put from one report to
// the next) with the reply's blocks that are complete so far.
std::shared_ptr<notebook::Generator> notebookSoFar(const notebook::Generator& titled,
                                                   const std::string& textSoFar);

}  // namespace velnarod::generation
