/*
 * Prepares a notebook run and turns the runner's output into a report. ReportBuilder starts with
 * one result per cell; onLine parses each line into an event and take stores it and reports
 * progress. report then combines what was gathered with how the process ended, and applyCheck
 * writes the results back into a notebook.
 */
#include "check/notebook_check.h"

#include "check/check_python.h"
#include "embedded_files.h"
#include "log.h"

namespace velnarod::check {

// The script receives these by position: its own file, the notebook, the cell limit in seconds and
// the memory limit in MiB.
std::vector<std::string> runnerArguments(const CheckRequest& request) {
    return isolatedPython({std::string(kRunnerFile), std::string(kNotebookFile),
                           std::to_string(request.cellLimit.count()),
                           std::to_string(request.memoryLimitMiB)});
}

std::uint64_t treeMemoryLimit(const CheckRequest& request) {
    constexpr std::uint64_t kRunnerRoomMiB = 512;
    if (request.memoryLimitMiB <= 0) {
        return 0;
    }
    // The shift turns MiB into bytes: a limit of 2048 gives 2560 MiB, or 2684354560 bytes.
    // Widening before the addition keeps the arithmetic in 64 bits.
    return (static_cast<std::uint64_t>(request.memoryLimitMiB) + kRunnerRoomMiB) << 20;
}

Result<std::string_view> runnerScript() {
    const auto script = embedded::findFile("check/notebook_runner.py");
    if (!script) {
        return fail("the runner script is not built in");
    }
    return *script;
}

ReportBuilder::ReportBuilder(const notebook::Notebook& notebook, CheckProgressHandler onProgress)
    : onProgress_(std::move(onProgress)) {
    for (std::size_t i = 0; i < notebook.Cells.size(); ++i) {
        report_.cells.emplace_back().index = i;
        total_ += notebook.Cells[i].CellType == "code" ? 1 : 0;
    }
}

void ReportBuilder::onLine(std::string_view line) {
    const auto event = parseRunnerLine(line);
    if (!event) {
        log::println("Notebook check: unexpected runner output:", std::string(line));
        return;
    }
    take(*event);
}

CheckReport ReportBuilder::report(Outcome outcome, int exitStatus) const {
    CheckReport report = report_;
    // A failure the runner reported itself keeps its message, whatever the outcome and exit status
    // passed in.
    if (report.outcome == Outcome::Failed) {
        return report;
    }
    report.outcome = outcome;
    // The exit status counts only for a finished run; a cancelled or timed-out one keeps its
    // outcome.
    if (outcome == Outcome::Finished && exitStatus != 0) {
        report.outcome = Outcome::Failed;
        report.failure = "the runner ended with exit status " + std::to_string(exitStatus);
    }
    return report;
}

void ReportBuilder::take(const RunnerEvent& event) {
    switch (event.kind) {
    case RunnerEvent::Kind::Start:
        onProgress_(CheckProgress{0, total_, nullptr});
        break;
    case RunnerEvent::Kind::Cell:
        // An index outside the notebook is dropped without counting as progress. The pointer
        // handed to the handler refers to the builder's own result, in a vector that does not grow
        // after construction.
        if (event.cell.index < report_.cells.size()) {
            report_.cells[event.cell.index] = event.cell;
            onProgress_(CheckProgress{++done_, total_, &report_.cells[event.cell.index]});
        }
        break;
    case RunnerEvent::Kind::Failed:
        report_.outcome = Outcome::Failed;
        report_.failure = event.message;
        break;
    // Only the name is noted here; the outcome is left as it was.
    case RunnerEvent::Kind::Missing:
        missing_ = event.message;
        break;
    case RunnerEvent::Kind::Done:
        break;
    }
}

void applyCheck(notebook::Generator& generator, const CheckReport& report) {
    for (const CellResult& cell : report.cells) {
        // A cell that was not reached still has its default result, so it is written with no
        // execution count and no outputs.
        generator.SetCellOutputs(cell.index, cell.executionCount, cell.outputs);
    }
}

}  // namespace velnarod::check
