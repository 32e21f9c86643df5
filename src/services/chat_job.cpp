#include "chat_job.h"

#include <algorithm>

namespace velnarod::services {

ChatJob::ChatJob(Result<ai::ChatExchange> exchange, std::chrono::milliseconds deadline,
                 QObject* parent)
    : JobOf(parent), exchange_(std::move(exchange)), deadline_(deadline) {}

ChatJob::~ChatJob() {
    abandon();
}

const std::string& ChatJob::answer() const {
    static const std::string none;
    return exchange_ ? exchange_->answer() : none;
}

void ChatJob::begin() {
    if (!exchange_) {
        return fail(exchange_.error());
    }
    ends_ = QDeadlineTimer(deadline_);
    send();
}

void ChatJob::abort() {
    dropPost();
}

void ChatJob::send() {
    const auto left = std::max(ends_.remainingTimeAsDuration(), std::chrono::nanoseconds(0));
    const auto limit = std::min(std::chrono::duration_cast<std::chrono::milliseconds>(left),
                                std::chrono::milliseconds(exchange_->limit()));
    std::optional<std::chrono::milliseconds> silence;
    if (const auto quiet = exchange_->silenceLimit()) {
        silence = *quiet;
    }
    bodyBytes_ = 0;
    post_ = std::make_unique<HttpPost>(exchange_->request(), limit, silence);
    connect(post_.get(), &HttpPost::received, this, &ChatJob::onReceived);
    connect(post_.get(), &HttpPost::finished, this, &ChatJob::onPostFinished);
    post_->start();
}

void ChatJob::onReceived(const QByteArray& piece) {
    bodyBytes_ += static_cast<std::size_t>(piece.size());
    if (exchange_->feed(
            std::string_view(piece.constData(), static_cast<std::size_t>(piece.size())))) {
        emit answerGrew();
    }
}

void ChatJob::onPostFinished() {
    Result<ai::HttpResponse> response =
        post_->failure() ? Result<ai::HttpResponse>(std::unexpected(*post_->failure()))
                         : Result<ai::HttpResponse>(post_->value());
    dropPost();
    auto outcome = exchange_->finish(response);
    if (!outcome) {
        return send();
    }
    if (!*outcome) {
        return fail(outcome->error());
    }
    succeed(std::move(**outcome));
}

// The post may be the sender of the signal being handled: it is stopped now
// and deleted later.
void ChatJob::dropPost() {
    if (post_) {
        post_->disconnect(this);
        post_->cancel();
        post_.release()->deleteLater();
    }
}

}  // namespace velnarod::services
