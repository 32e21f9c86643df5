#pragma once

#include "ai/driver.h"
#include "http_post.h"
#include "job.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QDeadlineTimer>
#include <QFutureWatcher>
#include <QTimer>

namespace velnarod::services {

// One chat completion: sends the exchange's request, feeds it the reply as
// it arrives, and sends it again when the exchange adapted a parameter the
// model refused, or after a wait when the service limits requests (counted
// down by a timer, so that a cancel ends it at once), all within `deadline`
// from the start. Ends with the reply's fenced blocks, or the exchange's
// error ("API call failed: %w", or the refusal of the provider's settings, in
// which case nothing is sent).
class ChatJob : public JobOf<ai::NotebookContent> {
    Q_OBJECT

public:
    ChatJob(Result<ai::ChatExchange> exchange, std::chrono::milliseconds deadline,
            QObject* parent = nullptr);
    ~ChatJob() override;

    // The answer so far, well-formed UTF-8, and the bytes of the body it came in.
    const std::string& answer() const;
    // The answer's blocks that are final so far and were not taken before;
    // the outcome holds only the blocks never taken.
    std::vector<ai::Cell> takeCells();
    // Of the body of the request sent last, while it is read.
    std::size_t bodyBytes() const;
    // What the model thought before its answer, well-formed UTF-8.
    const std::string& reasoning() const;
    // Runs with the outcome's blocks where the reply was read, before the
    // job ends: on a worker thread for a large reply, so that what it does
    // with thousands of blocks holds no frame either. It may take them.
    using BlocksReader = std::function<void(std::vector<ai::Cell>& blocks)>;
    void setBlocksReader(BlocksReader reader) { readBlocks_ = std::move(reader); }

signals:
    // The answer grew.
    void answerGrew();
    // The reasoning grew.
    void reasoningGrew();
    // The request goes out again in this many seconds; sent when the wait
    // starts and every second of it.
    void retryCountdown(int seconds);

protected:
    void begin() override;
    void abort() override;
    std::string cancelledText() const override { return std::string(ai::kCancelledText); }

private:
    using Outcome = std::optional<Result<ai::NotebookContent>>;

    void send();
    void onReceived(const QByteArray& piece);
    void onPostFinished();
    // How the exchange ends with this response; on either thread.
    Outcome read(const Result<ai::HttpResponse>& response);
    void finishOffThread(Result<ai::HttpResponse> response);
    void onExchangeFinished(Outcome outcome);
    void dropPost();
    void waitToRetry();
    void onCountdown();

    Result<ai::ChatExchange> exchange_;
    const std::chrono::milliseconds deadline_;
    QDeadlineTimer ends_;
    std::unique_ptr<HttpPost> post_;
    QTimer retry_;      // sends again when it fires
    QTimer countdown_;  // every second of the wait
    BlocksReader readBlocks_;
    // A large reply is read on a pool thread; the exchange is not touched
    // here until it is done.
    QFutureWatcher<Outcome> finishing_;
};

}  // namespace velnarod::services
