#include "keep_job.h"

#include "notebook/notebook_json.h"

#include <QPromise>
#include <QThreadPool>

namespace velnarod::services {

KeepJob::KeepJob(HistoryStore store, KeepRequest request, QObject* parent)
    : JobOf(parent), store_(std::move(store)), request_(std::move(request)) {
    connect(&making_, &QFutureWatcherBase::finished, this, &KeepJob::onMade);
}

// A version being made is still written: closing never loses one.
KeepJob::~KeepJob() {
    abandon();
    if (making_.isRunning()) {
        making_.waitForFinished();
        (void)write();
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
        making_.waitForFinished();
        onMade();
    }
}

Result<KeptVersion> KeepJob::write() {
    Result<std::string> bytes = making_.future().takeResult();
    if (!bytes) {
        return std::unexpected(std::move(bytes.error()));
    }
    return request_.folder.isEmpty()
               ? store_.add(request_.project, *bytes, std::move(request_.version))
               : store_.addTo(request_.folder, *bytes, std::move(request_.version));
}

// Once: from finishNow() or from the watcher, whichever comes first.
void KeepJob::onMade() {
    if (!isRunning()) {
        return;
    }
    Result<KeptVersion> kept = write();
    if (!kept) {
        return fail(std::move(kept.error()));
    }
    succeed(std::move(*kept));
}

}  // namespace velnarod::services
