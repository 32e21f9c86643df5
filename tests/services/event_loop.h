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

}  // namespace velnarod::test
