#pragma once

#include "job.h"

#include <chrono>

#include <QEventLoop>
#include <QTimer>

namespace velnarod::test {

// Runs the event loop until the job has finished, or at most `limit`;
// whether it finished.
inline bool runUntilDone(const services::Job& job,
                         std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    if (job.isDone()) {
        return true;
    }
    QEventLoop loop;
    QObject::connect(&job, &services::Job::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(limit, &loop, &QEventLoop::quit);
    loop.exec();
    return job.isDone();
}

// Starts the job and runs the event loop until it has finished: its value,
// or why it failed (or never ended within `limit`).
template <typename T>
Result<T> runToOutcome(services::JobOf<T>& job,
                       std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    job.start();
    if (!runUntilDone(job, limit)) {
        return fail("the job never ended");
    }
    if (job.failure()) {
        return std::unexpected(*job.failure());
    }
    return job.value();
}

// Runs the event loop for this long.
inline void runFor(std::chrono::milliseconds span) {
    QEventLoop loop;
    QTimer::singleShot(span, &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace velnarod::test
