#pragma once

#include "check/notebook_check.h"

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <QObject>
#include <QString>

namespace velnarod::gui {

// One job of the notebook check at a time on its own thread: a check or a
// package installation. The thread never touches a
// widget; it reports through signals that receivers on the interface thread
// get queued. Cancelling ends the child processes with their whole tree;
// destroying the worker cancels and waits for the thread.
class CheckWorker : public QObject {
    Q_OBJECT

public:
    CheckWorker() = default;
    ~CheckWorker() override;

    // First asks the Python whether it has what the runner needs.
    void startCheck(check::CheckRequest request);
    void startInstall(std::string python, std::string package);

    void cancel();
    void wait();
    bool isRunning() const { return running_.load(); }

signals:
    // The Python lacks modules the runner needs (their names, blank-separated).
    void checkUnavailable(const QString& python, const QString& modules);
    void checkProgress(int done, int total,
                       std::shared_ptr<const velnarod::check::CellResult> cell);
    // Exactly one of the two is set.
    void checkFinished(std::shared_ptr<const velnarod::check::CheckReport> report,
                       const QString& errorText);
    void installProgress(const QString& line);
    void installFinished(const QString& errorText);  // empty on success

private:
    template <typename Job>
    void launch(Job job);

    void checkJob(const check::CheckRequest& request, std::stop_token stop);

    std::atomic<bool> running_{false};
    std::jthread thread_;
};

}  // namespace velnarod::gui
