#pragma once

#include "config/config.h"
#include "notebook/generator.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include <QObject>
#include <QString>

namespace velnarod::gui {

// How long one generation may take before it counts as failed.
inline constexpr std::chrono::seconds kGenerationDeadline{120};

// Everything a generation needs, taken when the user clicks generate and
// never read again from the widgets or the configuration.
struct GenerationRequest {
    std::string provider;
    config::ProviderConfig settings;
    std::string task;
    std::string projectName;
};

// One generation on its own thread. The thread never touches a widget: it
// reports exactly one outcome through a signal, which receivers on the
// interface thread get queued. Destroying the worker cancels the request and
// waits for the thread.
class GenerationWorker : public QObject {
    Q_OBJECT

public:
    // The configuration is read only for the interface language, when the
    // request is sent.
    GenerationWorker(const config::Config& cfg, GenerationRequest request);
    ~GenerationWorker() override;

    void start();
    // Asks the request to stop; the outcome then reports a failure.
    void cancel();
    // Waits for the thread to end.
    void wait();
    bool isRunning() const { return running_.load(); }

signals:
    void driverRefused();
    void failed(const QString& errorText);
    void succeeded(std::shared_ptr<velnarod::notebook::Generator> generator);

private:
    void run(std::stop_token stop);

    const config::Config& cfg_;
    GenerationRequest request_;
    std::atomic<bool> running_{false};
    std::jthread thread_;
};

}  // namespace velnarod::gui
