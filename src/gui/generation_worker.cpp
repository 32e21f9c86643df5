/*
 * Runs one notebook generation on a separate thread and reports the notebook or the error text by
 * signal; stopping is cooperative, through a token handed to the generation.
 */
#include "generation_worker.h"

namespace velnarod::gui {

GenerationWorker::GenerationWorker(generation::GenerationRequest request)
    : request_(std::move(request)) {}

GenerationWorker::~GenerationWorker() {
    cancel();
    wait();
}

void GenerationWorker::start() {
    // Set before the thread exists, so run() is what clears it.
    running_ = true;
    thread_ = std::jthread([this](std::stop_token stop) { run(std::move(stop)); });
}

void GenerationWorker::cancel() {
    thread_.request_stop();
}

void GenerationWorker::wait() {
    if (thread_.joinable()) {
        thread_.join();
    }
}

void GenerationWorker::run(std::stop_token stop) {
    auto generator =
        generation::generateNotebook(request_, generation::contextFromNow(std::move(stop)));
    // Cleared before either signal, so a receiver that asks isRunning() sees false.
    running_ = false;
    if (!generator) {
        emit failed(QString::fromStdString(generator.error().text()));
        return;
    }
    emit succeeded(std::move(*generator));
}

}  // namespace velnarod::gui
