/*
 * Both threads wait on one condition variable, the maker for room and the writer for a part or the
 * end, so each change wakes all waiters.
 */
#include "part_queue.h"

namespace velnarod::services {

void PartQueue::push(std::string part) {
    std::unique_lock lock(lock_);
    changed_.wait(lock, [this] { return parts_.size() < room_ || dropped_; });
    if (dropped_) {
        return;
    }
    parts_.push_back(std::move(part));
    changed_.notify_all();
}

void PartQueue::end(Status status) {
    const std::lock_guard lock(lock_);
    end_ = std::move(status);
    changed_.notify_all();
}

std::optional<std::string> PartQueue::take(bool wait) {
    std::unique_lock lock(lock_);
    if (wait) {
        changed_.wait(lock, [this] { return !parts_.empty() || end_.has_value(); });
    }
    // Parts queued before end() are still handed out, so an empty queue means none yet or none
    // left; ended() tells which.
    if (parts_.empty()) {
        return std::nullopt;
    }
    std::string part = std::move(parts_.front());
    parts_.pop_front();
    changed_.notify_all();
    return part;
}

bool PartQueue::ended() const {
    const std::lock_guard lock(lock_);
    return end_.has_value() && parts_.empty();
}

void PartQueue::drop() {
    const std::lock_guard lock(lock_);
    dropped_ = true;
    parts_.clear();
    changed_.notify_all();
}

Status PartQueue::status() const {
    const std::lock_guard lock(lock_);
    // Before end() this is the default Status, the same as success.
    return end_.value_or(Status{});
}

}  // namespace velnarod::services
