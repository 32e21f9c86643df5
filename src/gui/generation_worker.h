#pragma once

#include "generation/generation.h"
#include "notebook/generator.h"

#include <atomic>
#include <memory>
#include <thread>

#include <QObject>
#include <QString>

namespace velnarod::gui {

// One generation on its own thread. The thread never touches a widget: it
// reports its progress, then exactly one outcome, through signals, which
// receivers on the interface thread get queued. Destroying the worker cancels
// the request and waits for the thread.
class GenerationWorker : public QObject {
    Q_OBJECT

public:
    explicit GenerationWorker(generation::GenerationRequest request);
    ~GenerationWorker() override;

    void start();
    // Asks the request to stop; the outcome then reports a failure.
    void cancel();
    // Waits for the thread to end.
    void wait();
    bool isRunning() const { return running_.load(); }

signals:
    // While the reply arrives, at most every generation::kProgressInterval:
    // the cells complete so far (the title cell included), the size of the
    // reply's text so far, and the summary of those cells (a null string when
    // it is the same as last time).
    void progressed(int cells, qulonglong textBytes, const QString& summary);
    // The error's text and the advice for its cause (empty when there is none).
    void failed(const QString& errorText, const QString& advice);
    // cutOff: the reply's end was missing, so the notebook holds its complete cells only.
    void succeeded(std::shared_ptr<velnarod::notebook::Generator> generator, bool cutOff);

private:
    void run(std::stop_token stop);

    const generation::GenerationRequest request_;
    std::atomic<bool> running_{false};
    std::jthread thread_;
};

}  // namespace velnarod::gui
