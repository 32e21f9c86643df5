#include "job_host.h"

#include <algorithm>

namespace velnarod::services {

JobHost::JobHost(QObject* parent) : QObject(parent) {}

JobHost::~JobHost() {
    endAll();
}

void JobHost::take(std::unique_ptr<Job> job, QObject* owner) {
    Job* adopted = job.release();
    adopted->setParent(this);
    jobs_.emplace_back(adopted);
    connect(adopted, &Job::finished, this, [this, adopted] { retire(adopted); });
    if (owner != nullptr) {
        // Disconnected first: the owner is half destroyed by now, and the
        // cancel's finished must not reach it.
        connect(owner, &QObject::destroyed, adopted, [adopted, owner] {
            adopted->disconnect(owner);
            adopted->cancel();
        });
    }
    if (ending_) {
        // Started by its caller after this returns; it ends in the next turn.
        QMetaObject::invokeMethod(adopted, &Job::endForShutdown, Qt::QueuedConnection);
    }
}

// Handlers of the job's end, direct or queued, run before it goes: the
// deletion is asked for only once the turn that ended it is over.
void JobHost::retire(Job* job) {
    QMetaObject::invokeMethod(
        this,
        [this, job = QPointer<Job>(job)] {
            if (job) {
                job->deleteLater();
            }
            std::erase_if(jobs_, [](const QPointer<Job>& j) { return j.isNull() || j->isDone(); });
        },
        Qt::QueuedConnection);
}

void JobHost::endAll() {
    ending_ = true;
    // Ending one may hand over, start or end another.
    for (std::size_t i = 0; i < jobs_.size(); ++i) {
        if (Job* job = jobs_[i]; job != nullptr && !job->isDone()) {
            job->endForShutdown();
        }
    }
}

std::size_t JobHost::size() const {
    return static_cast<std::size_t>(std::count_if(
        jobs_.begin(), jobs_.end(), [](const QPointer<Job>& j) { return !j.isNull(); }));
}

}  // namespace velnarod::services
