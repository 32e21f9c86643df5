#pragma once

#include <functional>
#include <memory>

namespace velnarod::services {

// Blocks of 128 KiB and more (a reply, a notebook's file, its summary) are
// given back to the system as soon as they are freed. glibc would otherwise
// raise that bound to the size of the largest block freed so far and keep
// the next ones in its heap, where they stay after the work that needed them
// is over. Called once, first thing; does nothing where the C library has no
// such setting.
void returnLargeBlocksWhenFreed();

// Runs `work` on a thread of the program's pool.
void runOnWorker(std::function<void()> work);

// Lets go of `owner`; when it was the last reference, the object is freed on
// a worker: freeing a notebook of a hundred thousand cells takes longer than
// a frame. Only for objects no other thread is using.
template <typename T>
void releaseOnWorker(std::shared_ptr<T>& owner) {
    if (owner.use_count() == 1) {
        runOnWorker([last = std::move(owner)]() mutable { last.reset(); });
    }
    owner.reset();
}

}  // namespace velnarod::services
