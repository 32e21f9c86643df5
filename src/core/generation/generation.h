#pragma once

// One generation, top-down: the request the user made, checked on the
// interface thread; then the chat request, the reply's cells and the notebook
// they make, on whatever thread the caller runs it. Nothing here reads the
// shared configuration: everything comes in with the request.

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

// How long one generation may take before it counts as failed.
inline constexpr std::chrono::seconds kGenerationDeadline{120};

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

// The caller's bound on one generation: a deadline and a cancellation token.
using GenerationContext = ai::Context;

// A generation's deadline of kGenerationDeadline from now, with the given
// cancellation token.
GenerationContext contextFromNow(std::stop_token stop);

// How far a generation has got. Reported from the generating thread; a
// receiver that updates a screen must hand it over to its own thread.
struct GenerationProgress {
    std::size_t bytesReceived = 0;                  // of the reply so far
    std::string textSoFar;                          // the reply's text so far
    std::chrono::steady_clock::duration elapsed{};  // since the request was sent
};

// Called on the generating thread; may be empty.
using ProgressCallback = std::function<void(const GenerationProgress&)>;

// Whether the request's provider settings can make a request at all (a key and
// a model are set). The error carries the refusal's own text, which the
// interface replaces with its own message. Cheap: call it before starting a
// thread.
Status checkRequest(const GenerationRequest& request);

// Sends the request, waits for the reply (until the context's deadline or its
// cancellation) and builds the notebook: the title cell from the project name
// and the task, then the reply's cells. Errors are those of the request
// ("API call failed: ...", "no response from API") or the refusal of
// checkRequest.
Result<std::shared_ptr<notebook::Generator>>
generateNotebook(const GenerationRequest& request, const GenerationContext& ctx,
                 const ProgressCallback& progress = {});

}  // namespace velnarod::generation
