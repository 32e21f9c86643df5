#pragma once

#include "ai/driver.h"
#include "http_post.h"
#include "job.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include <QDeadlineTimer>

namespace velnarod::services {

// One chat completion: sends the exchange's request, feeds it the reply as
// it arrives, and sends it again when the exchange adapted a parameter the
// model refused, all within `deadline` from the start. Ends with the reply's
// fenced blocks, or the exchange's error ("API call failed: %w", or the
// refusal of the provider's settings, in which case nothing is sent).
class ChatJob : public JobOf<ai::NotebookContent> {
    Q_OBJECT

public:
    ChatJob(Result<ai::ChatExchange> exchange, std::chrono::milliseconds deadline,
            QObject* parent = nullptr);
    ~ChatJob() override;

    // The answer so far, well-formed UTF-8, and the bytes of the body it came in.
    const std::string& answer() const;
    std::size_t bodyBytes() const { return bodyBytes_; }

signals:
    // The answer grew.
    void answerGrew();

protected:
    void begin() override;
    void abort() override;
    std::string cancelledText() const override { return std::string(ai::kCancelledText); }

private:
    void send();
    void onReceived(const QByteArray& piece);
    void onPostFinished();
    void dropPost();

    Result<ai::ChatExchange> exchange_;
    const std::chrono::milliseconds deadline_;
    QDeadlineTimer ends_;
    std::unique_ptr<HttpPost> post_;
    std::size_t bodyBytes_ = 0;
};

}  // namespace velnarod::services
