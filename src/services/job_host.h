#pragma once

#include "job.h"

#include <memory>
#include <vector>

#include <QObject>
#include <QPointer>

namespace velnarod::services {

// The one owner of the jobs the window starts. Whoever starts a job hands it
// here first, connects to it and starts it; the host deletes it once it has
// ended, and ends every job the same way when the program closes. A job
// stays readable in the turn it ends and in handlers queued by that turn.
class JobHost : public QObject {
    Q_OBJECT

public:
    explicit JobHost(QObject* parent = nullptr);
    ~JobHost() override;

    JobHost(const JobHost&) = delete;
    JobHost& operator=(const JobHost&) = delete;

    // Takes a job not yet started. When `owner` (the object that shows the
    // job's outcome) goes first, the job no longer reports to it and is
    // cancelled. After endAll(), a job handed over is ended at once.
    template <typename J>
    J& adopt(std::unique_ptr<J> job, QObject* owner = nullptr) {
        J& adopted = *job;
        take(std::move(job), owner);
        return adopted;
    }

    // Ends every job that has not ended, in the order they were handed
    // over, each through Job::endForShutdown().
    void endAll();
    bool isEnding() const { return ending_; }
    // The jobs handed over and not deleted yet.
    std::size_t size() const;

private:
    void take(std::unique_ptr<Job> job, QObject* owner);
    void retire(Job* job);

    bool ending_ = false;
    std::vector<QPointer<Job>> jobs_;  // in the order handed over; children of the host
};

}  // namespace velnarod::services
