#include "install_job.h"

#include "check/package_install.h"
#include "qt_text.h"

namespace velnarod::services {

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
    auto environment = QProcessEnvironment::systemEnvironment();
    // Its warning about root would be the last line a student sees.
    environment.insert(QStringLiteral("PIP_ROOT_USER_ACTION"), QStringLiteral("ignore"));
    child_ = std::make_unique<ChildProcess>();
    connect(child_.get(), &ChildProcess::lineRead, this,
            [this](OutputStream, std::string_view line) {
                if (line.find_first_not_of(" \t") != std::string_view::npos) {
                    emit progressed(0, 0, toQ(line));
                }
            });
    connect(child_.get(), &ChildProcess::ended, this, &InstallJob::onEnded);
    child_->start({.program = QString::fromStdString(python_),
                   .args = toQList(check::pipInstallArguments(package_)),
                   .environment = environment,
                   .limit = limit_});
}

void InstallJob::onEnded(const ChildEnd& end) {
    const Result<ChildExit>& outcome = end.outcome;
    abort();
    if (!outcome) {
        fail(Error("pip install failed", outcome.error()));
    } else if (outcome->timedOut) {
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limit_).count();
        fail(Error(ErrorKind::TimedOut,
                   "pip install failed: no end after " + std::to_string(seconds) + " s"));
    } else if (outcome->exitStatus != 0) {
        fail(Error("pip install failed", exitStatusError(outcome->exitStatus)));
    } else {
        succeed();
    }
}

// The child ends on its own from here: this may run inside one of its signals.
void InstallJob::abort() {
    if (child_) {
        child_.release()->stopAndRelease();
    }
}

}  // namespace velnarod::services
