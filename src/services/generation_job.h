#pragma once

#include "chat_job.h"
#include "generation/generation.h"
#include "job.h"

#include <cstddef>
#include <memory>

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

signals:
    // While the reply arrives, at most every generation::kProgressInterval:
    // the cells complete so far (the title cell included), the size of the
    // reply's text so far, and the summary of those cells (a null string when
    // it is the same as last time).
    void replyProgressed(int cells, qulonglong textBytes, const QString& summary);

protected:
    void begin() override;
    void abort() override;
    std::string cancelledText() const override { return std::string(ai::kCancelledText); }

private:
    void onAnswerGrew();
    void onChatFinished();

    const generation::GenerationRequest request_;
    ChatJob chat_;
    std::shared_ptr<notebook::Generator> titled_;
    std::size_t shownCells_ = 0;
    QElapsedTimer sinceReport_;
};

}  // namespace velnarod::services
