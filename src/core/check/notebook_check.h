#pragma once

// Checks a notebook by running it: every code cell in order, in a python3
// kernel of the Python the preview uses, through our runner script. What runs
// it is the services' check job; here is what it runs and how its report is
// read.

#include "check/cell_result.h"
#include "check/runner_events.h"
#include "config/config.h"
#include "error.h"
#include "notebook/generator.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velnarod::check {

struct CheckRequest {
    std::string python;                 // the interpreter (the one Python the program uses)
    notebook::Notebook notebook;        // a copy: the notebook may change while the check runs
    std::optional<std::string> apiKey;  // OPENAI_API_KEY for the child, and only there
    std::chrono::seconds cellLimit = std::chrono::seconds(120);
    std::chrono::seconds runLimit = std::chrono::minutes(15);
    std::int64_t memoryLimitMiB = config::CheckConfig{}.MemoryLimitMiB;  // the kernel's
};

struct CheckProgress {
    std::size_t done = 0;              // code cells finished so far
    std::size_t total = 0;             // code cells in the notebook
    const CellResult* cell = nullptr;  // the one just finished; nothing at the start
};

using CheckProgressHandler = std::function<void(const CheckProgress&)>;

// The runner's arguments, run in a folder that holds it as "runner.py" and
// the notebook as "notebook.ipynb".
inline constexpr std::string_view kRunnerFile = "runner.py";
inline constexpr std::string_view kNotebookFile = "notebook.ipynb";
std::vector<std::string> runnerArguments(const CheckRequest& request);

// The longest line of the runner's output we read whole: a cell's event, with
// its outputs already cut by the runner, and room to spare.
inline constexpr std::size_t kRunnerLineLimit = 24u << 20;

// The memory the runner's whole tree may commit where the system holds a tree
// to a limit (Windows): the kernel's limit and room for the runner itself;
// 0 when the kernel has no limit.
std::uint64_t treeMemoryLimit(const CheckRequest& request);

// The runner script, as it is built into the program.
Result<std::string_view> runnerScript();

// Builds the report from the runner's lines. Every cell starts as not run;
// the runner's reports fill in the code cells. Progress comes once at the
// start and once per finished code cell.
class ReportBuilder {
public:
    ReportBuilder(const notebook::Notebook& notebook, CheckProgressHandler onProgress);

    // One line of the runner's standard output; its standard error is the
    // kernel's and libraries' chatter and is not passed here.
    void onLine(std::string_view line);
    // The report so far, as a run that ended this way leaves it; an exit
    // status other than 0 (a runner that crashed) fails the run.
    CheckReport report(Outcome outcome, int exitStatus = 0) const;
    // The module the runner itself could not import, if any.
    const std::string& missingModule() const { return missing_; }

private:
    void take(const RunnerEvent& event);

    CheckProgressHandler onProgress_;
    CheckReport report_;
    std::size_t total_ = 0;
    std::size_t done_ = 0;
    std::string missing_;
};

// Keeps what the run produced in the notebook: outputs and execution counts,
// so that the written file shows results. Cells the run did not reach lose
// outputs from an earlier run.
void applyCheck(notebook::Generator& generator, const CheckReport& report);

}  // namespace velnarod::check
