#include "check/notebook_check.h"

#include "check/check_python.h"
#include "check/runner_events.h"
#include "embedded_files.h"
#include "log.h"
#include "notebook/notebook_json.h"
#include "platform/files.h"
#include "platform/piped_process.h"
#include "platform/user_dirs.h"
#include "preview/jupyter_launch.h"

#include <filesystem>

namespace velnarod::check {
namespace {

constexpr std::string_view kRunnerName = "check/notebook_runner.py";

// The working folder of one run, removed with all the notebook left in it.
class WorkFolder {
public:
    static Result<WorkFolder> create() {
        auto dir = platform::makeFreshFolder(platform::tempDir(), "velnarod_check_");
        if (!dir) {
            return std::unexpected(dir.error());
        }
        return WorkFolder(*dir);
    }
    WorkFolder(WorkFolder&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;
    WorkFolder& operator=(WorkFolder&&) = delete;
    ~WorkFolder() {
        if (!path_.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(platform::toPath(path_), ec);
        }
    }
    const std::string& path() const { return path_; }

private:
    explicit WorkFolder(std::string path) : path_(std::move(path)) {}
    std::string path_;
};

Status writeInputs(const WorkFolder& folder, const notebook::Notebook& notebook) {
    const auto script = embedded::findFile(kRunnerName);
    if (!script) {
        return fail("the runner script is not built in");
    }
    if (auto written =
            platform::replaceFile(platform::joinPath(folder.path(), "runner.py"), *script, 0600);
        !written) {
        return written;
    }
    const auto bytes = notebook::marshalNotebook(notebook);
    if (!bytes) {
        return std::unexpected(bytes.error());
    }
    return platform::replaceFile(platform::joinPath(folder.path(), "notebook.ipynb"), *bytes, 0600);
}

// Every cell starts as not run; the runner's reports fill in the code cells.
class ReportBuilder {
public:
    ReportBuilder(const notebook::Notebook& notebook, const CheckProgressHandler& onProgress)
        : onProgress_(onProgress) {
        for (std::size_t i = 0; i < notebook.Cells.size(); ++i) {
            report_.cells.emplace_back().index = i;
            total_ += notebook.Cells[i].CellType == "code" ? 1 : 0;
        }
    }

    void onLine(platform::OutputStream stream, std::string_view line) {
        if (stream == platform::OutputStream::Err) {
            return;  // the kernel's and libraries' chatter
        }
        const auto event = parseRunnerLine(line);
        if (!event) {
            log::println("Notebook check: unexpected runner output:", std::string(line));
            return;
        }
        take(*event);
    }

    CheckReport finish(Outcome outcome) {
        if (report_.outcome != Outcome::Failed) {
            report_.outcome = outcome;
        }
        return std::move(report_);
    }
    const std::string& missingModule() const { return missing_; }

private:
    void take(const RunnerEvent& event) {
        switch (event.kind) {
        case RunnerEvent::Kind::Start:
            onProgress_(CheckProgress{0, total_, nullptr});
            break;
        case RunnerEvent::Kind::Cell:
            if (event.cell.index < report_.cells.size()) {
                report_.cells[event.cell.index] = event.cell;
                onProgress_(CheckProgress{++done_, total_, &report_.cells[event.cell.index]});
            }
            break;
        case RunnerEvent::Kind::Failed:
            report_.outcome = Outcome::Failed;
            report_.failure = event.message;
            break;
        case RunnerEvent::Kind::Missing:
            missing_ = event.message;
            break;
        case RunnerEvent::Kind::Done:
            break;
        }
    }

    const CheckProgressHandler& onProgress_;
    CheckReport report_;
    std::size_t total_ = 0;
    std::size_t done_ = 0;
    std::string missing_;
};

Outcome outcomeOf(platform::Ending ending) {
    switch (ending) {
    case platform::Ending::Stopped:
        return Outcome::Cancelled;
    case platform::Ending::TimedOut:
        return Outcome::TimedOut;
    case platform::Ending::Exited:
        break;
    }
    return Outcome::Finished;
}

}  // namespace

Result<CheckReport> runCheck(const CheckRequest& request, const CheckProgressHandler& onProgress,
                             std::stop_token stop) {
    auto folder = WorkFolder::create();
    if (!folder) {
        return fail("failed to prepare the check", folder.error());
    }
    if (auto written = writeInputs(*folder, request.notebook); !written) {
        return fail("failed to prepare the check", written.error());
    }
    platform::PipedSpec spec;
    spec.program = request.python;
    spec.args = {"runner.py", "notebook.ipynb", std::to_string(request.cellLimit.count())};
    spec.environment = preview::notebookEnvironment(request.apiKey);
    // The kernel's debugger warns about frozen modules on every start.
    spec.environment->push_back("PYDEVD_DISABLE_FILE_VALIDATION=1");
    spec.workingDirectory = folder->path();
    ReportBuilder builder(request.notebook, onProgress);
    const auto ran = platform::runPiped(
        spec, [&](platform::OutputStream s, std::string_view line) { builder.onLine(s, line); },
        std::chrono::steady_clock::now() + request.runLimit, stop);
    if (!ran) {
        return fail("failed to run the check", ran.error());
    }
    if (!builder.missingModule().empty()) {
        return fail("failed to run the check: no module named " + builder.missingModule());
    }
    CheckReport report = builder.finish(outcomeOf(ran->ending));
    if (ran->ending == platform::Ending::Exited && ran->exitStatus != 0 &&
        report.outcome != Outcome::Failed) {
        report.outcome = Outcome::Failed;
        report.failure = "the runner ended with exit status " + std::to_string(ran->exitStatus);
    }
    return report;
}

void applyCheck(notebook::Generator& generator, const CheckReport& report) {
    for (const CellResult& cell : report.cells) {
        generator.SetCellOutputs(cell.index, cell.executionCount, cell.outputs);
    }
}

}  // namespace velnarod::check
