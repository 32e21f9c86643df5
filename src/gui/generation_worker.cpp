#include "generation_worker.h"

#include "ai/driver.h"

namespace velnarod::gui {

GenerationWorker::GenerationWorker(const config::Config& cfg, GenerationRequest request)
    : cfg_(cfg), request_(std::move(request)) {}

GenerationWorker::~GenerationWorker() {
    cancel();
    wait();
}

void GenerationWorker::start() {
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
    const auto& settings = request_.settings;
    auto driver =
        ai::NewDriver(request_.provider, settings.APIKey, settings.APIBase, settings.Model);
    if (!driver) {
        running_ = false;
        emit driverRefused();
        return;
    }
    const ai::Context ctx{std::chrono::steady_clock::now() + kGenerationDeadline, std::move(stop)};
    auto content = driver->GenerateNotebookContent(ctx, request_.task, cfg_.GetLanguage());
    if (!content) {
        running_ = false;
        emit failed(QString::fromStdString(content.error().text()));
        return;
    }
    std::shared_ptr<notebook::Generator> generator = notebook::NewGenerator();
    generator->AddTitleCell(request_.projectName, request_.task);
    generator->AddCellsFromAIResponse(*content);
    running_ = false;
    emit succeeded(std::move(generator));
}

}  // namespace velnarod::gui
