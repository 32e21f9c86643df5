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
// reports exactly one outcome through a signal, which receivers on the
// interface thread get queued. Destroying the worker cancels the request and
// waits for the thread.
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
    void failed(const QString& errorText);
    void succeeded(std::shared_ptr<velnarod::notebook::Generator> generator);

private:
    void run(std::stop_token stop);

    const generation::GenerationRequest request_;
    std::atomic<bool> running_{false};
    std::jthread thread_;
};

}  // namespace velnarod::gui
