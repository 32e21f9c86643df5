#include "keep_job.h"

#include "notebook/notebook_json.h"

#include <QPromise>
#include <QThreadPool>

namespace velnarod::services {

namespace {

// A piece of the file takes about 2 ms to write.
constexpr std::size_t kPieceBytes = 1024 * 1024;

}  // namespace

KeepJob::KeepJob(HistoryStore store, KeepRequest request, QObject* parent)
    : JobOf(parent), store_(std::move(store)), request_(std::move(request)) {
    connect(&making_, &QFutureWatcherBase::finished, this, &KeepJob::onMade);
    writing_.setInterval(0);
    connect(&writing_, &QTimer::timeout, this, &KeepJob::writePiece);
    connect(&flushing_, &QFutureWatcherBase::finished, this, [this] {
        if (isRunning()) {
            end(record());
        }
    });
}

// A version being made or written is still written: closing never loses one.
KeepJob::~KeepJob() {
    const bool begun = isRunning();
    abandon();
    if (begun) {
        (void)completeNow();
    }
}

// Only the file's bytes are made on the worker: they are what takes long. The
// files are written here, on this job's thread, since under wine a program
// that had written files on a worker thread now and then hung as it exited.
void KeepJob::begin() {
    auto promise = std::make_shared<QPromise<Result<std::string>>>();
    promise->start();  // running from here on, so that waiting for it waits for the bytes
    making_.setFuture(promise->future());
    QThreadPool::globalInstance()->start([notebook = request_.notebook, promise] {
        promise->addResult(notebook::marshalNotebook(notebook->GetNotebook()));
        promise->finish();
    });
}

void KeepJob::finishNow() {
    if (isRunning()) {
        end(completeNow());
    }
}

// Once: from the watcher, unless finishNow() came first.
void KeepJob::onMade() {
    if (!isRunning() || file_ || placed_) {
        return;
    }
    if (auto started = startWriting(); !started) {
        return end(std::unexpected(std::move(started.error())));
    }
    writing_.start();
}

Status KeepJob::startWriting() {
    Result<std::string> bytes = making_.future().takeResult();
    if (!bytes) {
        return std::unexpected(std::move(bytes.error()));
    }
    bytes_ = std::move(*bytes);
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

void KeepJob::writePiece() {
    if (auto written = writeNextPiece(); !written) {
        return end(std::unexpected(std::move(written.error())));
    }
    if (written_ == bytes_.size()) {
        writing_.stop();
        return flushing_.setFuture(file_->flushInBackground());
    }
    emit progressed(static_cast<int>(written_ / 1024), static_cast<int>(bytes_.size() / 1024),
                    QString());
}

Status KeepJob::writeNextPiece() {
    const std::size_t piece = std::min(kPieceBytes, bytes_.size() - written_);
    if (auto written = file_->write(std::string_view(bytes_).substr(written_, piece)); !written) {
        return written;
    }
    written_ += piece;
    return {};
}

Result<KeptVersion> KeepJob::record() {
    writing_.stop();
    if (auto committed = file_->commit(); !committed) {
        return std::unexpected(std::move(committed.error()));
    }
    return store_.record(std::move(*placed_), request_.project);
}

Result<KeptVersion> KeepJob::completeNow() {
    if (!placed_) {
        making_.waitForFinished();
        if (auto started = startWriting(); !started) {
            return std::unexpected(std::move(started.error()));
        }
    }
    while (written_ < bytes_.size()) {
        if (auto written = writeNextPiece(); !written) {
            return std::unexpected(std::move(written.error()));
        }
    }
    return record();
}

void KeepJob::end(Result<KeptVersion> kept) {
    writing_.stop();
    file_.reset();
    bytes_ = {};
    if (!kept) {
        return fail(std::move(kept.error()));
    }
    succeed(std::move(*kept));
}

}  // namespace velnarod::services
