/*
 * Runs a notebook check as two child processes in sequence, driven by signals rather than by
 * blocking. begin() starts a probe whose output lines collect in missing_, and onProbeEnded()
 * either ends the job or goes on to run(), which starts the runner and feeds its output to
 * builder_. The handlers of both endings call endChild() first, so child_ and folder_ are empty
 * again before the next stage fills them. builder_ exists only from run() on, which is how abort()
 * knows whether there is a partial report to keep.
 */
#include "check_job.h"

#include "check/check_python.h"
#include "files.h"
#include "notebook/notebook_json.h"
#include "python_paths.h"
#include "qt_text.h"

#include <QDir>

namespace velnarod::services {
namespace {

// Bounds the probe alone; the run takes its limit from the request.
constexpr std::chrono::minutes kProbeLimit{1};

// A fresh folder of our own for a Python to run in: the one we were started
// from may hold modules it would import.
Result<std::unique_ptr<QTemporaryDir>> privateFolder() {
    // Qt replaces the X's with random characters, so checks running side by side get separate
    // folders.
    auto folder = std::make_unique<QTemporaryDir>(QDir::tempPath() +
                                                  QStringLiteral("/velnarod_check_XXXXXX"));
    if (!folder->isValid()) {
        return std::unexpected(
            Error(ErrorKind::Io, "mkdir: " + folder->errorString().toStdString()));
    }
    return folder;
}

}  // namespace

CheckJob::CheckJob(check::CheckRequest request, QObject* parent)
    : JobOf(parent), request_(std::move(request)) {}

// Abandons here, while the members still exist and virtual calls still reach this class; in the
// base destructor neither holds.
CheckJob::~CheckJob() {
    abandon();
}

void CheckJob::begin() {
    auto folder = privateFolder();
    if (!folder) {
        fail(Error("failed to prepare the check", folder.error()));
        return;
    }
    folder_ = std::move(*folder);
    child_ = std::make_unique<ChildProcess>();
    connect(child_.get(), &ChildProcess::lineRead, this, &CheckJob::onProbeLine);
    connect(child_.get(), &ChildProcess::ended, this, &CheckJob::onProbeEnded);
    child_->start({.program = QString::fromStdString(request_.python),
                   .args = toQList(check::isolatedPython({"-c", check::missingModulesProbe()})),
                   .workingDirectory = folder_->path(),
                   .limit = kProbeLimit});
}

void CheckJob::onProbeLine(OutputStream stream, std::string_view line) {
    // Each non-empty stdout line counts as one missing module; stderr is ignored, so a Python
    // warning is not taken for a module name.
    if (stream == OutputStream::Out && !line.empty()) {
        missing_.emplace_back(line);
    }
}

void CheckJob::onProbeEnded(const ChildEnd& end) {
    const Result<ChildExit>& outcome = end.outcome;
    // The child is deleted later, not here, so `outcome`, which refers into the signal's argument,
    // stays valid below.
    endChild();
    if (!outcome) {
        // Tested before the exit status: a timed-out child reports status 0, which with no lines
        // read would pass for a Python that lacks nothing.
        fail(outcome.error());
    } else if (outcome->timedOut) {
        fail(Error(ErrorKind::TimedOut, "the Python did not answer in time"));
    } else if (outcome->exitStatus != 0) {
        fail(exitStatusError(outcome->exitStatus));
    } else if (!missing_.empty()) {
        succeed(CheckResult{std::move(missing_), {}});
    } else {
        run();
    }
}

// Needs a new folder because the probe's went with its child. On failure folder_ may be left set,
// half filled, for the caller to drop.
Status CheckJob::prepareFolder() {
    auto folder = privateFolder();
    if (!folder) {
        return std::unexpected(folder.error());
    }
    folder_ = std::move(*folder);
    const auto script = check::runnerScript();
    if (!script) {
        return std::unexpected(script.error());
    }
    if (auto written = replaceFile(folder_->filePath(toQ(check::kRunnerFile)), *script, kOwnerOnly);
        !written) {
        return written;
    }
    const auto bytes = notebook::marshalNotebook(request_.notebook);
    if (!bytes) {
        return std::unexpected(bytes.error());
    }
    return replaceFile(folder_->filePath(toQ(check::kNotebookFile)), *bytes, kOwnerOnly);
}

void CheckJob::run() {
    if (auto prepared = prepareFolder(); !prepared) {
        // No child is running to take the folder along, and endChild() does nothing without one,
        // so it is removed directly.
        folder_.reset();
        fail(Error("failed to prepare the check", prepared.error()));
        return;
    }
    // Must exist before the child starts, since the line handler uses it unchecked.
    builder_ = std::make_unique<check::ReportBuilder>(
        request_.notebook, [this](const check::CheckProgress& p) { onProgress(p); });
    auto environment = notebookEnvironment(
        request_.apiKey ? std::optional(QString::fromStdString(*request_.apiKey)) : std::nullopt);
    // The kernel's debugger warns about frozen modules on every start.
    environment.insert(QStringLiteral("PYDEVD_DISABLE_FILE_VALIDATION"), QStringLiteral("1"));
    child_ = std::make_unique<ChildProcess>();
    connect(child_.get(), &ChildProcess::lineRead, this,
            [this](OutputStream stream, std::string_view line) {
                if (stream == OutputStream::Out) {  // stderr: the kernel's chatter
                    builder_->onLine(line);
                }
            });
    connect(child_.get(), &ChildProcess::ended, this, &CheckJob::onRunEnded);
    child_->start({.program = QString::fromStdString(request_.python),
                   .args = toQList(check::runnerArguments(request_)),
                   .environment = environment,
                   .workingDirectory = folder_->path(),
                   .limit = request_.runLimit,
                   .outLineLimit = check::kRunnerLineLimit,
                   .memoryLimit = check::treeMemoryLimit(request_)});
}

void CheckJob::onRunEnded(const ChildEnd& end) {
    const Result<ChildExit>& outcome = end.outcome;
    endChild();
    if (!outcome) {
        fail(Error("failed to run the check", outcome.error()));
    } else if (!builder_->missingModule().empty()) {
        // Comes before the timeout and exit status cases, so a module found missing during the run
        // fails the job however the child ended.
        fail(Error(ErrorKind::Process,
                   "failed to run the check: no module named " + builder_->missingModule()));
    } else if (outcome->timedOut) {
        succeed(CheckResult{{}, builder_->report(check::Outcome::TimedOut)});
    } else {
        // A non-zero exit status does not fail the job; it goes into the report.
        succeed(CheckResult{{}, builder_->report(check::Outcome::Finished, outcome->exitStatus)});
    }
}

void CheckJob::onProgress(const check::CheckProgress& progress) {
    emit progressed(static_cast<int>(progress.done), static_cast<int>(progress.total), QString());
    if (progress.cell) {
        // Copied to the heap because `progress` is only borrowed for this call, while a receiver
        // may hold on to the cell.
        emit cellChecked(std::make_shared<const check::CellResult>(*progress.cell));
    }
}

void CheckJob::abort() {
    // Stopping first silences the child, so no further line reaches the builder once the partial
    // report is taken.
    endChild();
    if (builder_) {
        keepPartial(CheckResult{{}, builder_->report(check::Outcome::Cancelled)});
    }
}

// The child ends on its own from here, and its folder goes after it: a
// folder cannot go on Windows while a process runs in it.
void CheckJob::endChild() {
    if (!child_) {
        return;
    }
    // Released rather than destroyed: this can run inside the child's own `ended` signal, and
    // deleting the sender there would pull it from under the emit.
    ChildProcess* child = child_.release();
    if (folder_) {
        std::shared_ptr<QTemporaryDir> folder(folder_.release());
        // The empty lambda exists to own the folder: when the child is destroyed its connections
        // go, the last shared pointer with them, and the directory is removed.
        connect(child, &QObject::destroyed, child, [folder] {});
    }
    child->stopAndRelease();
}

}  // namespace velnarod::services
