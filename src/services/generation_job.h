#pragma once

#include "chat_job.h"
#include "generation/generation.h"
#include "job.h"

#include <cstddef>
#include <memory>
#include <vector>

#include <QElapsedTimer>
#include <QString>

namespace velnarod::services {

// One generation: the chat request for the notebook, its reply shown as it
// arrives, and the notebook it makes (the title cell, then the reply's
// cells). Fails with the request's error, or the refusal of the provider's
// settings before anything is sent.
class GenerationJob : public JobOf<generation::GeneratedNotebook> {
    Q_OBJECT

public:
    explicit GenerationJob(generation::GenerationRequest request, QObject* parent = nullptr);

    const generation::GenerationRequest& request() const { return request_; }

signals:
    // While the reply arrives, at most every generation::kProgressInterval:
    // the cells complete so far (the title cell included), the size of the
    // reply's text so far, and the summary's items of the cells new since
    // the last report (generation::summaryItems; a null string when no cell
    // is new). The notebook of the outcome has these cells first.
    void replyProgressed(int cells, qulonglong textBytes, const QString& newItems);
    // While the model thinks, at most every generation::kProgressInterval
    // (and once more when its answer begins): the size of its reasoning so
    // far and the reasoning that came since the last report.
    void reasoningProgressed(qulonglong reasoningBytes, const QString& more);
    // The service limits requests: the request goes out again in this many seconds.
    void retryWaiting(int seconds);

protected:
    void begin() override;
    void abort() override;
    std::string cancelledText() const override { return std::string(ai::kCancelledText); }

private:
    void onAnswerGrew();
    void onReasoningGrew();
    void reportReasoning();
    void onChatFinished();

    void takeBlocks();

    // Blocks past those the summary lists, in the order they came: they join
    // the notebook where the reply is read at its end, so that a long reply
    // never has the window move the notebook's cells as it grows.
    struct Waiting {
        std::vector<std::vector<ai::Cell>> batches;
        std::size_t cells = 0;
    };

    const generation::GenerationRequest request_;
    std::shared_ptr<notebook::Generator> notebook_;  // the title, then the blocks so far
    std::shared_ptr<Waiting> waiting_ = std::make_shared<Waiting>();
    ChatJob chat_;
    std::size_t reportedCells_ = 0;
    QElapsedTimer sinceReport_;
    QElapsedTimer sinceThought_;
    std::size_t reasoningShown_ = 0;
};

}  // namespace velnarod::services
