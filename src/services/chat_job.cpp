#include "chat_job.h"

#include <algorithm>

#include <QPromise>
#include <QThreadPool>

namespace velnarod::services {

ChatJob::ChatJob(Result<ai::ChatExchange> exchange, std::chrono::milliseconds deadline,
                 QObject* parent)
    : JobOf(parent), exchange_(std::move(exchange)), deadline_(deadline) {
    retry_.setSingleShot(true);
    countdown_.setInterval(1000);
    connect(&retry_, &QTimer::timeout, this, [this] {
        countdown_.stop();
        send();
    });
    connect(&countdown_, &QTimer::timeout, this, &ChatJob::onCountdown);
    connect(&finishing_, &QFutureWatcherBase::finished, this, [this] {
        // A cancel ended the job while the reply was being read.
        if (isRunning()) {
            onExchangeFinished(finishing_.future().takeResult());
        }
    });
}

ChatJob::~ChatJob() {
    abandon();
    // The reading thread uses the exchange until it is done.
    if (finishing_.isRunning()) {
        finishing_.waitForFinished();
    }
}

namespace {

// What a job that refused its settings has said.
const std::string kNothing;

// Reading a reply costs about 50 ms a megabyte: one this large would hold a
// frame, so it is read off the interface thread.
constexpr std::size_t kReadHereAtMost = 256 * 1024;

}  // namespace

const std::string& ChatJob::answer() const {
    return exchange_ ? exchange_->answer() : kNothing;
}

const std::string& ChatJob::reasoning() const {
    return exchange_ ? exchange_->reasoning() : kNothing;
}

std::vector<ai::Cell> ChatJob::takeCells() {
    return exchange_ ? exchange_->takeCells() : std::vector<ai::Cell>();
}

void ChatJob::begin() {
    if (!exchange_) {
        return fail(exchange_.error());
    }
    ends_ = QDeadlineTimer(deadline_);
    send();
}

void ChatJob::abort() {
    retry_.stop();
    countdown_.stop();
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
    post_ = std::make_unique<HttpPost>(exchange_->request(), limit, silence);
    connect(post_.get(), &HttpPost::received, this, &ChatJob::onReceived);
    connect(post_.get(), &HttpPost::finished, this, &ChatJob::onPostFinished);
    post_->start();
}

std::size_t ChatJob::bodyBytes() const {
    return post_ ? post_->bodyBytes() : 0;
}

void ChatJob::onReceived(const QByteArray& piece) {
    const ai::Growth grew = exchange_->feed(
        std::string_view(piece.constData(), static_cast<std::size_t>(piece.size())));
    if (exchange_->readsAsItComes()) {
        post_->stopKeepingBody();  // the exchange holds it already
    }
    if (grew.reasoning) {
        emit reasoningGrew();
    }
    if (grew.answer) {
        emit answerGrew();
    }
}

void ChatJob::onPostFinished() {
    Result<ai::HttpResponse> response = post_->takeOutcome();
    dropPost();
    // A long streamed answer has as much left to finish as a long body.
    if (response && std::max(response->body.size(), exchange_->answer().size()) > kReadHereAtMost) {
        return finishOffThread(std::move(response));
    }
    onExchangeFinished(read(response));
}

ChatJob::Outcome ChatJob::read(const Result<ai::HttpResponse>& response) {
    Outcome outcome = exchange_->finish(response);
    if (outcome && *outcome && readBlocks_) {
        readBlocks_((*outcome)->Cells);
    }
    return outcome;
}

void ChatJob::finishOffThread(Result<ai::HttpResponse> response) {
    auto promise = std::make_shared<QPromise<Outcome>>();
    promise->start();  // running from here on, so that the destructor waits for it
    finishing_.setFuture(promise->future());
    auto reply = std::make_shared<Result<ai::HttpResponse>>(std::move(response));
    QThreadPool::globalInstance()->start([this, promise, reply] {
        promise->addResult(read(*reply));
        promise->finish();
    });
}

void ChatJob::onExchangeFinished(Outcome outcome) {
    if (!outcome) {
        return exchange_->retryDelay().count() > 0 ? waitToRetry() : send();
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

void ChatJob::waitToRetry() {
    retry_.start(exchange_->retryDelay());
    countdown_.start();
    onCountdown();
}

void ChatJob::onCountdown() {
    emit retryCountdown(static_cast<int>((retry_.remainingTime() + 999) / 1000));
}

}  // namespace velnarod::services
