// Letting go of a large object: the last reference is freed on a worker, so
// that the interface thread does not spend frames freeing a notebook.

#include "event_loop.h"
#include "memory_policy.h"

#include <atomic>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

namespace velnarod::services {
namespace {

struct Freed {
    explicit Freed(std::atomic<std::thread::id>& where) : where_(where) {}
    ~Freed() { where_ = std::this_thread::get_id(); }
    std::atomic<std::thread::id>& where_;
};

TEST(ReleaseOnWorkerTest, TheLastReferenceIsFreedOnAWorkerAndAnotherOnlyLetGo) {
    std::atomic<std::thread::id> where{};
    auto shared = std::make_shared<Freed>(where);
    auto other = shared;

    releaseOnWorker(shared);
    EXPECT_EQ(shared, nullptr);
    EXPECT_EQ(where.load(), std::thread::id{});  // still held by the other

    releaseOnWorker(other);
    EXPECT_EQ(other, nullptr);
    ASSERT_TRUE(test::spinUntil([&] { return where.load() != std::thread::id{}; },
                                std::chrono::seconds(10)));
    EXPECT_NE(where.load(), std::this_thread::get_id());
}

}  // namespace
}  // namespace velnarod::services
