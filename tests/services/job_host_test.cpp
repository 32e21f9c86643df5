// The one owner of the window's jobs: closing ends each job its own way and
// in order, a job outlives the handlers of its end, and a job whose owner
// goes no longer reports to it.

#include "event_loop.h"
#include "job_host.h"

#include <memory>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

namespace velnarod::services {
namespace {

// Work that runs until it is cancelled, or finished when it must not be lost.
class WaitingJob : public JobOf<int> {
public:
    WaitingJob(std::string name, std::vector<std::string>& ended, bool finishesOnShutdown = false)
        : name_(std::move(name)), ended_(ended), finishesOnShutdown_(finishesOnShutdown) {}
    ~WaitingJob() override { abandon(); }

    void endForShutdown() override {
        if (!finishesOnShutdown_) {
            return Job::endForShutdown();
        }
        start();
        ended_.push_back(name_ + " finished");
        succeed(1);
    }

protected:
    void begin() override {}
    void abort() override { ended_.push_back(name_ + " cancelled"); }

private:
    std::string name_;
    std::vector<std::string>& ended_;
    bool finishesOnShutdown_;
};

TEST(JobHostTest, ClosingEndsEveryJobInOrderEachItsOwnWay) {
    std::vector<std::string> ended;
    JobHost host;
    auto& generation = host.adopt(std::make_unique<WaitingJob>("generation", ended));
    auto& keep = host.adopt(std::make_unique<WaitingJob>("keep", ended, true));
    auto& waitingKeep = host.adopt(std::make_unique<WaitingJob>("next keep", ended, true));
    auto& notStarted = host.adopt(std::make_unique<WaitingJob>("never started", ended));
    generation.start();
    keep.start();
    // The first keep's end starts the next one, as the window does.
    QObject::connect(&keep, &Job::finished, &waitingKeep, [&] { waitingKeep.start(); });

    host.endAll();

    EXPECT_EQ(ended, (std::vector<std::string>{"generation cancelled", "keep finished",
                                               "next keep finished"}));
    EXPECT_TRUE(generation.wasCancelled());
    EXPECT_TRUE(keep.hasValue());
    EXPECT_FALSE(notStarted.isRunning());

    // One started after the close ends in the next turn.
    auto& late = host.adopt(std::make_unique<WaitingJob>("late", ended));
    late.start();
    QPointer<Job> lateJob(&late);
    ASSERT_TRUE(test::spinUntil([&] { return lateJob.isNull() || lateJob->isDone(); },
                                std::chrono::seconds(5)));
    EXPECT_EQ(ended.back(), "late cancelled");
}

// A handler queued by the job's end still reads it; the job goes after.
TEST(JobHostTest, AJobIsDeletedOnlyAfterTheHandlersOfItsEnd) {
    std::vector<std::string> ended;
    JobHost host;
    QObject window;
    auto& job = host.adopt(std::make_unique<WaitingJob>("check", ended));
    QPointer<Job> watched(&job);
    bool readInQueuedHandler = false;
    QObject::connect(
        &job, &Job::finished, &window,
        [&] { readInQueuedHandler = !watched.isNull() && watched->wasCancelled(); },
        Qt::QueuedConnection);
    job.start();
    // Ended in a turn of a running event loop, as the window's jobs are.
    QTimer::singleShot(0, &job, [&] {
        job.cancel();
        EXPECT_EQ(host.size(), 1u);
    });
    test::runFor(std::chrono::milliseconds(200));

    EXPECT_TRUE(watched.isNull());
    EXPECT_TRUE(readInQueuedHandler);
    EXPECT_EQ(host.size(), 0u);
}

TEST(JobHostTest, AJobWhoseOwnerGoesIsCancelledWithoutReportingToIt) {
    std::vector<std::string> ended;
    JobHost host;
    auto owner = std::make_unique<QObject>();
    auto& job = host.adopt(std::make_unique<WaitingJob>("model list", ended), owner.get());
    bool reported = false;
    QObject::connect(&job, &Job::finished, owner.get(), [&] { reported = true; });
    job.start();

    owner.reset();

    EXPECT_TRUE(job.wasCancelled());
    EXPECT_FALSE(reported);
    EXPECT_EQ(ended, std::vector<std::string>{"model list cancelled"});
}

}  // namespace
}  // namespace velnarod::services
