#pragma once

#include "error.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

namespace velnarod::services {

// The parts of a text, from the worker thread that makes them to the thread
// that writes them. At most `room` parts wait: the maker waits for the
// writer, so that a long text is never held whole.
class PartQueue {
public:
    explicit PartQueue(std::size_t room) : room_(room) {}

    // The maker's: the next part, once there is room for it (dropped at once
    // when the writer wants no more).
    void push(std::string part);
    // The maker's: the text has ended, whole or not.
    void end(Status status);

    // The writer's: the next part; without `wait`, nothing when none has
    // come yet. Nothing once the text has ended and every part was taken.
    std::optional<std::string> take(bool wait);
    // Whether the text has ended and every part was taken, and how it ended.
    bool ended() const;
    Status status() const;
    // The writer's: it wants no more parts; the maker no longer waits.
    void drop();

private:
    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::deque<std::string> parts_;
    const std::size_t room_;
    std::optional<Status> end_;
    bool dropped_ = false;
};

}  // namespace velnarod::services
