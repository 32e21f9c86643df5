#include "generation_worker.h"

#include "ai/error_advice.h"
#include "generation/notebook_summary.h"
#include "text.h"

namespace velnarod::gui {

GenerationWorker::GenerationWorker(generation::GenerationRequest request)
    : request_(std::move(request)) {}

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
    // The summary so far is built here, so the interface thread only shows
    // it; and only when a cell has been completed since, as laying out the
    // whole summary again is the costliest thing it does meanwhile.
    std::size_t shownCells = 0;
    const auto titled = generation::titleNotebook(request_);
    const auto reportProgress = [this, &shownCells,
                                 &titled](const generation::GenerationProgress& progress) {
        const auto soFar = generation::notebookSoFar(*titled, progress.textSoFar);
        const auto& notebook = soFar->GetNotebook();
        QString summary;
        if (notebook.Cells.size() != shownCells) {
            shownCells = notebook.Cells.size();
            summary = toQ(generation::buildSummary(notebook));
        }
        emit progressed(static_cast<int>(notebook.Cells.size()), progress.textSoFar.size(),
                        summary);
    };
    auto generated = generation::generateNotebook(
        request_, generation::contextFromNow(std::move(stop)), reportProgress);
    running_ = false;
    if (!generated) {
        emit failed(toQ(generated.error().text()), toQ(ai::adviceText(generated.error())));
        return;
    }
    emit succeeded(std::move(generated->generator), generated->cutOff);
}

}  // namespace velnarod::gui
