#pragma once

// Checks a notebook by running it: every code cell in order, in a python3
// kernel of the Python the preview uses, through our runner script.

#include "check/cell_result.h"
#include "error.h"
#include "notebook/generator.h"

#include <chrono>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>

namespace velnarod::check {

struct CheckRequest {
    std::string python;                 // the interpreter (findCheckPython)
    notebook::Notebook notebook;        // a copy: the check runs off the interface thread
    std::optional<std::string> apiKey;  // OPENAI_API_KEY for the child, and only there
    std::chrono::seconds cellLimit = std::chrono::seconds(120);
    std::chrono::seconds runLimit = std::chrono::minutes(15);
};

struct CheckProgress {
    std::size_t done = 0;              // code cells finished so far
    std::size_t total = 0;             // code cells in the notebook
    const CellResult* cell = nullptr;  // the one just finished; nothing at the start
};

using CheckProgressHandler = std::function<void(const CheckProgress&)>;

// Writes the runner and the notebook into a fresh folder under the temporary
// folder, runs them there, and removes the folder afterwards. Progress comes
// on the calling thread, once at the start and once per finished code cell.
// A stop request ends the runner and its kernel and gives Outcome::Cancelled.
// Fails when the runner cannot be started or a module it needs is missing.
Result<CheckReport> runCheck(const CheckRequest& request, const CheckProgressHandler& onProgress,
                             std::stop_token stop);

// Keeps what the run produced in the notebook: outputs and execution counts,
// so that the written file shows results. Cells the run did not reach lose
// outputs from an earlier run.
void applyCheck(notebook::Generator& generator, const CheckReport& report);

}  // namespace velnarod::check
