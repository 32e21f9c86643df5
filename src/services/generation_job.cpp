#include "generation_job.h"

#include "generation/notebook_summary.h"

namespace velnarod::services {

GenerationJob::GenerationJob(generation::GenerationRequest request, QObject* parent)
    : JobOf(parent), request_(std::move(request)),
      chat_(generation::notebookExchange(request_), generation::kGenerationDeadline) {
    connect(&chat_, &ChatJob::answerGrew, this, &GenerationJob::onAnswerGrew);
    connect(&chat_, &ChatJob::finished, this, &GenerationJob::onChatFinished);
}

void GenerationJob::begin() {
    titled_ = generation::titleNotebook(request_);
    chat_.start();
}

void GenerationJob::abort() {
    chat_.cancel();
}

// A reply may come in thousands of tiny pieces: the summary is built at most
// once per interval, and sent only when a cell has been completed since, as
// laying out the whole summary again is the costliest thing the window does
// meanwhile.
void GenerationJob::onAnswerGrew() {
    if (sinceReport_.isValid() &&
        std::chrono::milliseconds(sinceReport_.elapsed()) < generation::kProgressInterval) {
        return;
    }
    sinceReport_.start();
    const auto soFar = generation::notebookSoFar(*titled_, chat_.answer());
    const auto& notebook = soFar->GetNotebook();
    QString summary;
    if (notebook.Cells.size() != shownCells_) {
        shownCells_ = notebook.Cells.size();
        summary = QString::fromStdString(generation::buildSummary(notebook));
    }
    emit replyProgressed(static_cast<int>(notebook.Cells.size()), chat_.answer().size(), summary);
}

void GenerationJob::onChatFinished() {
    if (chat_.failure()) {
        return fail(*chat_.failure());
    }
    succeed(generation::notebookFrom(request_, chat_.value()));
}

}  // namespace velnarod::services
