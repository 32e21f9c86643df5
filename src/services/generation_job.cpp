#include "generation_job.h"

#include "generation/notebook_summary.h"

namespace velnarod::services {

GenerationJob::GenerationJob(generation::GenerationRequest request, QObject* parent)
    : JobOf(parent), request_(std::move(request)),
      chat_(generation::notebookExchange(request_), generation::kGenerationDeadline) {
    // The thoughts before the answer are shown whole before it.
    connect(&chat_, &ChatJob::answerGrew, this, &GenerationJob::reportReasoning);
    connect(&chat_, &ChatJob::answerGrew, this, &GenerationJob::onAnswerGrew);
    connect(&chat_, &ChatJob::reasoningGrew, this, &GenerationJob::onReasoningGrew);
    connect(&chat_, &ChatJob::retryCountdown, this, &GenerationJob::retryWaiting);
    connect(&chat_, &ChatJob::finished, this, &GenerationJob::onChatFinished);
}

void GenerationJob::begin() {
    notebook_ = generation::titleNotebook(request_);
    // Nothing else touches the notebook once the reply has come.
    chat_.setBlocksReader(
        [notebook = notebook_, waiting = waiting_](std::vector<ai::Cell>& blocks) {
            for (std::vector<ai::Cell>& batch : waiting->batches) {
                notebook->AddReplyCells(std::move(batch));
            }
            *waiting = {};
            notebook->AddReplyCells(std::move(blocks));
            blocks.clear();
        });
    chat_.start();
}

void GenerationJob::abort() {
    chat_.cancel();
}

// A reply may come in thousands of tiny pieces: the notebook takes the
// blocks each piece completed, so that the work keeps pace with the reply
// instead of coming in bursts; the report, at most once per interval, carries
// only the summary's items of the new cells, so that neither the job nor the
// window goes over what it had already; a long reply costs what a short one
// costs per block.
void GenerationJob::onAnswerGrew() {
    takeBlocks();
    if (sinceReport_.isValid() &&
        std::chrono::milliseconds(sinceReport_.elapsed()) < generation::kProgressInterval) {
        return;
    }
    sinceReport_.start();
    const auto& notebook = notebook_->GetNotebook();
    QString items;
    if (notebook.Cells.size() != reportedCells_) {
        items = QString::fromStdString(generation::summaryItems(notebook, reportedCells_));
        reportedCells_ = notebook.Cells.size();
    }
    emit replyProgressed(static_cast<int>(notebook.Cells.size() + waiting_->cells),
                         chat_.answer().size(), items);
}

void GenerationJob::takeBlocks() {
    std::vector<ai::Cell> blocks = chat_.takeCells();
    if (blocks.empty()) {
        return;
    }
    if (waiting_->batches.empty() &&
        notebook_->GetNotebook().Cells.size() <= generation::kSummaryCells) {
        return notebook_->AddReplyCells(std::move(blocks));
    }
    waiting_->cells += blocks.size();  // each block the reply gives is a cell
    waiting_->batches.push_back(std::move(blocks));
}

void GenerationJob::onReasoningGrew() {
    if (sinceThought_.isValid() &&
        std::chrono::milliseconds(sinceThought_.elapsed()) < generation::kProgressInterval) {
        return;
    }
    sinceThought_.start();
    reportReasoning();
}

void GenerationJob::reportReasoning() {
    const std::string& all = chat_.reasoning();
    if (all.size() < reasoningShown_) {
        reasoningShown_ = 0;  // a request sent again thinks afresh
    }
    if (all.size() == reasoningShown_) {
        return;
    }
    const auto more = std::string_view(all).substr(reasoningShown_);
    reasoningShown_ = all.size();
    emit reasoningProgressed(all.size(),
                             QString::fromUtf8(more.data(), static_cast<qsizetype>(more.size())));
}

void GenerationJob::onChatFinished() {
    if (chat_.failure()) {
        return fail(*chat_.failure());
    }
    const ai::NotebookContent rest = chat_.takeValue();  // its blocks are in the notebook
    succeed(generation::GeneratedNotebook{notebook_, rest.CutOff, rest.Usage});
}

}  // namespace velnarod::services
