#pragma once

#include "job.h"

#include <chrono>
#include <functional>

namespace velnarod::test {

// Runs the event loop until `done` holds, checking it every few milliseconds;
// false when the limit passed first.
bool spinUntil(const std::function<bool()>& done,
               std::chrono::milliseconds limit = std::chrono::minutes(5));

// Starts the job and runs the event loop until it has finished.
bool runToEnd(services::Job& job, std::chrono::milliseconds limit = std::chrono::minutes(5));

// Runs the event loop, as the program does, until the job has finished or
// `limit` has passed; whether it finished.
bool runUntilDone(const services::Job& job, std::chrono::milliseconds limit);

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
void runFor(std::chrono::milliseconds span);

}  // namespace velnarod::test
