#include "keep_job.h"

#include "memory_policy.h"
#include "notebook/notebook_json.h"

#include <QPromise>
#include <QThreadPool>

namespace velnarod::services {

namespace {

// A part of the file takes about 2 ms to write.
constexpr std::size_t kPartBytes = 1024 * 1024;
// Parts made and not yet written: what the text may hold at once.
constexpr std::size_t kPartsWaiting = 2;

}  // namespace

KeepJob::KeepJob(HistoryStore store, KeepRequest request, QObject* parent)
    : JobOf(parent), store_(std::move(store)), request_(std::move(request)) {
    connect(&flushing_, &QFutureWatcherBase::finished, this, [this] {
        if (isRunning()) {
            end(record());
        }
    });
}

// A version being made or written is still written, after a cancel too:
// closing never loses one. Its file is open from begin() until its end.
KeepJob::~KeepJob() {
    const bool begun = file_ != nullptr;
    abandon();
    if (begun) {
        (void)completeNow();
    }
    if (parts_) {
        parts_->drop();
    }
    making_.waitForFinished();  // the worker names this job until its very end
    // The window may have moved on to another notebook: this may be the
    // last reference to the one kept.
    releaseOnWorker(request_.notebook);
}

void KeepJob::begin() {
    if (auto started = startFile(); !started) {
        return end(std::unexpected(std::move(started.error())));
    }
    startMaking();
}

Status KeepJob::startFile() {
    auto placed = request_.folder.isEmpty()
                      ? store_.place(request_.project, std::move(request_.version))
                      : store_.placeIn(request_.folder, std::move(request_.version));
    if (!placed) {
        return std::unexpected(std::move(placed.error()));
    }
    placed_ = std::move(*placed);
    file_ = std::make_unique<FileReplacement>(store_.path(*placed_), kOwnerOnly);
    return file_->open();
}

// Only the text is made on the worker: the files are written here, on this
// job's thread, since under wine a program that had written files on a
// worker thread now and then hung as it exited.
void KeepJob::startMaking() {
    parts_ = std::make_shared<PartQueue>(kPartsWaiting);
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    making_ = promise->future();
    QThreadPool::globalInstance()->start(
        [this, notebook = request_.notebook, parts = parts_, promise] {
            const auto partReady = [&] {
                QMetaObject::invokeMethod(this, &KeepJob::writeNextPart, Qt::QueuedConnection);
            };
            parts->end(notebook::marshalNotebook(notebook->GetNotebook(), kPartBytes,
                                                 [&](std::string& part) {
                                                     parts->push(std::move(part));
                                                     partReady();
                                                 }));
            partReady();
            promise->finish();
        });
}

void KeepJob::finishNow() {
    if (isRunning()) {
        end(completeNow());
    }
}

void KeepJob::endForShutdown() {
    start();
    finishNow();
}

void KeepJob::writeNextPart() {
    if (!isRunning() || flushing_.isRunning()) {
        return;
    }
    if (auto part = parts_->take(false)) {
        if (auto written = write(*part); !written) {
            end(std::unexpected(std::move(written.error())));
        }
        return;
    }
    if (!parts_->ended()) {
        return;
    }
    if (auto made = parts_->status(); !made) {
        return end(std::unexpected(std::move(made.error())));
    }
    flushing_.setFuture(file_->flushInBackground());
}

Status KeepJob::write(const std::string& part) {
    if (auto written = file_->write(part); !written) {
        return written;
    }
    written_ += part.size();
    emit progressed(static_cast<int>(written_ / 1024), 0, QString());
    return {};
}

Result<KeptVersion> KeepJob::record() {
    if (auto committed = file_->commit(); !committed) {
        return std::unexpected(std::move(committed.error()));
    }
    return store_.record(std::move(*placed_), request_.project);
}

// Only between begin() and the end, while the parts' queue is there.
Result<KeptVersion> KeepJob::completeNow() {
    while (auto part = parts_->take(true)) {
        if (auto written = write(*part); !written) {
            return std::unexpected(std::move(written.error()));
        }
    }
    if (auto made = parts_->status(); !made) {
        return std::unexpected(std::move(made.error()));
    }
    return record();
}

void KeepJob::end(Result<KeptVersion> kept) {
    if (parts_) {
        parts_->drop();  // a failed write wants no more of the text
    }
    file_.reset();
    if (!kept) {
        return fail(std::move(kept.error()));
    }
    succeed(std::move(*kept));
}

}  // namespace velnarod::services
