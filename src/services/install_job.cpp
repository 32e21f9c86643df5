/*
 * Runs pip in a child process to install one package and turns the way it ended into the job's
 * outcome. begin() checks the name, makes a temporary working folder and starts the child, whose
 * lines are gathered in said_ as they come. Once the child has ended, onEnded() lets go of it and
 * gives its outcome and those lines to pipFailure(), whose answer decides between fail() and
 * succeed().
 */
#include "install_job.h"

#include "check/package_install.h"
#include "qt_text.h"

#include <QDir>

namespace velnarod::services {

QProcessEnvironment pipEnvironment() {
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PIP_ROOT_USER_ACTION"), QStringLiteral("ignore"));
    return environment;
}

std::optional<Error> pipFailure(const Result<ChildExit>& outcome, const check::PipOutput& said,
                                std::chrono::milliseconds limit) {
    if (!outcome) {
        return Error("pip install failed", outcome.error());
    }
    // Asked before the exit status, so a run that hit the limit is reported as that, whatever
    // status it left.
    if (outcome->timedOut) {
        // Whole seconds, rounded down: the default ten minutes reads "600 s", 1500 ms reads "1 s".
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limit).count();
        return Error(ErrorKind::TimedOut,
                     "pip install failed: no end after " + std::to_string(seconds) + " s");
    }
    if (outcome->exitStatus == 0) {
        return std::nullopt;
    }
    // Kind and details stay those of the status error; only its message grows by pip's lines.
    const Error status = exitStatusError(outcome->exitStatus);
    std::string report = status.message();
    if (const std::string lines = said.failureText(); !lines.empty()) {
        report += "\n" + lines;
    }
    return Error("pip install failed", Error(status.kind(), report, status.details()));
}

InstallJob::InstallJob(std::string python, std::string package, std::chrono::milliseconds limit,
                       QObject* parent)
    : Job(parent), python_(std::move(python)), package_(std::move(package)), limit_(limit) {}

InstallJob::~InstallJob() {
    abandon();
}

void InstallJob::begin() {
    if (!check::isPlainPackageName(package_)) {
        fail(Error(ErrorKind::Other, "pip install failed: not a package name: " + package_));
        return;
    }
    // Not our working folder: Python may import from the folder it runs in.
    folder_ =
        std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/velnarod_pip_XXXXXX"));
    if (!folder_->isValid()) {
        fail(Error(ErrorKind::Io,
                   "pip install failed: mkdir: " + folder_->errorString().toStdString()));
        return;
    }
    child_ = std::make_unique<ChildProcess>();
    connect(child_.get(), &ChildProcess::lineRead, this,
            [this](OutputStream, std::string_view line) {
                said_.add(line);
                // A line of spaces and tabs would blank the note shown; said_ gets it all the
                // same.
                if (line.find_first_not_of(" \t") != std::string_view::npos) {
                    emit progressed(0, 0, toQ(line));
                }
            });
    connect(child_.get(), &ChildProcess::ended, this, &InstallJob::onEnded);
    child_->start({.program = QString::fromStdString(python_),
                   .args = toQList(check::pipInstallArguments(package_)),
                   .environment = pipEnvironment(),
                   .workingDirectory = folder_->path(),
                   .limit = limit_});
}

void InstallJob::onEnded(const ChildEnd& end) {
    // Empties child_ before the end is reported, so destroying this job later does not destroy the
    // child with it.
    abort();
    if (auto failure = pipFailure(end.outcome, said_, limit_)) {
        fail(std::move(*failure));
    } else {
        succeed();
    }
}

// The child ends on its own from here: this may run inside one of its signals.
void InstallJob::abort() {
    // release() leaves child_ null, so a second abort() does nothing.
    if (child_) {
        child_.release()->stopAndRelease();
    }
}

}  // namespace velnarod::services
