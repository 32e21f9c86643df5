/*
 * Keeps one answer and at most one wanted search. refresh() drops a running search and starts
 * another; its result, like one given from outside, goes through setFound(), whose changed()
 * releases the callers waiting in whenKnown().
 */
#include "python_finder.h"

#include "find_pythons_job.h"
#include "job_host.h"

#include <memory>

namespace velnarod::services {

PythonFinder::PythonFinder(std::function<QString()> chosen, JobHost& jobs, QObject* parent)
    : QObject(parent), chosen_(std::move(chosen)), jobs_(jobs) {}

PythonFinder::~PythonFinder() = default;

void PythonFinder::whenKnown(QObject* context, std::function<void()> then) {
    if (known_ && job_.isNull()) {
        then();
        return;
    }
    // The lambda needs the handle that connect() returns only after the lambda is made, hence the
    // shared pointer. It disconnects before the call, so `then` runs once even if it starts a new
    // search.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection =
        connect(this, &PythonFinder::changed, context, [connection, then = std::move(then)] {
            QObject::disconnect(*connection);
            then();
        });
    // Comes after connecting, since a search that ends inside start() emits changed() before
    // refresh() returns.
    if (job_.isNull()) {
        refresh();
    }
}

void PythonFinder::refresh() {
    dropSearch();  // a search for what may have changed since
    known_ = false;
    auto* job =
        &jobs_.adopt(std::make_unique<FindPythonsJob>(pythonPlaces(chosen_()), kProbeLimit), this);
    job_ = job;
    connect(job, &Job::finished, this, [this, job] { onFinished(*job); });
    emit searching();
    job->start();  // may end at once, with nothing to probe
}

void PythonFinder::setFound(std::vector<check::FoundPython> found) {
    dropSearch();
    found_ = std::move(found);
    known_ = true;
    emit changed();
}

void PythonFinder::dropSearch() {
    if (job_) {
        // Disconnected first, so that nothing cancelling emits can reach onFinished().
        job_->disconnect(this);
        job_->cancel();
        job_ = nullptr;
    }
}

void PythonFinder::onFinished(FindPythonsJob& job) {
    // Cleared first, so that setFound() does not cancel the job that just finished.
    job_ = nullptr;
    // It fails only when it cannot make its folder: then nothing is found.
    setFound(job.hasValue() ? job.takeValue() : std::vector<check::FoundPython>{});
}

}  // namespace velnarod::services
