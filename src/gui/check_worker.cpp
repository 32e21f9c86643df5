/*
 * Runs a check or an installation on a thread of its own and turns its outcome into signals. Both
 * start methods move their arguments into a job for launch, which joins the previous thread first,
 * so starting during a job blocks the caller until that one ends. The stop token reaches the
 * called check functions, and cancel only requests the stop.
 */
#include "check_worker.h"

#include "check/check_python.h"
#include "check/package_install.h"

namespace velnarod::gui {
namespace {

QString joined(const std::vector<std::string>& names) {
    QString text;
    for (const std::string& name : names) {
        text += (text.isEmpty() ? QString() : QStringLiteral(" ")) + QString::fromStdString(name);
    }
    return text;
}

}  // namespace

CheckWorker::~CheckWorker() {
    // Joined here, while the object is still whole, because the job emits signals through it.
    cancel();
    wait();
}

template <typename Job>
void CheckWorker::launch(Job job) {
    wait();  // the previous job has reported; its thread is ending
    // Set before the thread exists, so the job's own reset to false always comes later.
    running_ = true;
    thread_ = std::jthread([this, job = std::move(job)](std::stop_token stop) mutable {
        job(stop);
        running_ = false;
    });
}

void CheckWorker::startCheck(check::CheckRequest request) {
    launch([this, request = std::move(request)](std::stop_token stop) {
        checkJob(request, std::move(stop));
    });
}

// Each path ends in exactly one closing signal: unavailable, or finished with either a report or
// an error text.
void CheckWorker::checkJob(const check::CheckRequest& request, std::stop_token stop) {
    const QString python = QString::fromStdString(request.python);
    const auto missing = check::missingRunnerModules(request.python, stop);
    if (!missing) {
        emit checkFinished(nullptr, QString::fromStdString(missing.error().text()));
        return;
    }
    if (!missing->empty()) {
        emit checkUnavailable(python, joined(*missing));
        return;
    }
    const auto onProgress = [this](const check::CheckProgress& p) {
        // The cell is copied into shared ownership, since a queued signal is delivered after this
        // callback returns. Progress without a cell passes null.
        auto cell = p.cell ? std::make_shared<const check::CellResult>(*p.cell) : nullptr;
        emit checkProgress(static_cast<int>(p.done), static_cast<int>(p.total), std::move(cell));
    };
    auto report = check::runCheck(request, onProgress, stop);
    if (!report) {
        emit checkFinished(nullptr, QString::fromStdString(report.error().text()));
        return;
    }
    emit checkFinished(std::make_shared<const check::CheckReport>(std::move(*report)), QString());
}

void CheckWorker::startInstall(std::string python, std::string package) {
    launch([this, python = std::move(python), package = std::move(package)](std::stop_token stop) {
        const auto onLine = [this](std::string_view line) {
            emit installProgress(
                QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size())));
        };
        const Status installed = check::installPackage(python, package, onLine, stop);
        emit installFinished(installed ? QString()
                                       : QString::fromStdString(installed.error().text()));
    });
}

void CheckWorker::cancel() {
    thread_.request_stop();
}

void CheckWorker::wait() {
    // Joining a thread that was never started or is already joined would throw.
    if (thread_.joinable()) {
        thread_.join();
    }
}

}  // namespace velnarod::gui
