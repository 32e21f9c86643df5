#pragma once

#include "http_post.h"
#include "job.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <variant>

#include <QDeadlineTimer>
#include <QElapsedTimer>

namespace velnarod::services {

// A job of one HTTP exchange whose outcome a subclass reads into its value:
// the short questions the settings ask a service. A subclass may have the
// request sent again (adapted) instead; `limit` bounds them all.
template <typename T>
class RequestJob : public JobOf<T> {
public:
    RequestJob(ai::HttpRequest request, std::chrono::milliseconds limit, QObject* parent)
        : JobOf<T>(parent), request_(std::move(request)), limit_(limit) {}
    ~RequestJob() override { this->abandon(); }

protected:
    // What an exchange's end leads to: the request to send next, or the
    // job's value or why there is none.
    using Next = std::variant<ai::HttpRequest, Result<T>>;
    virtual Next next(const Result<ai::HttpResponse>& outcome) = 0;
    // Since the request was last sent.
    std::chrono::milliseconds elapsed() const {
        return std::chrono::milliseconds(sinceStart_.elapsed());
    }

    void begin() override {
        ends_ = QDeadlineTimer(limit_);
        send(request_);
    }
    void abort() override {
        if (post_) {
            post_->disconnect(this);
            post_->cancel();
        }
    }
    std::string cancelledText() const override { return std::string(ai::kCancelledText); }

private:
    void send(const ai::HttpRequest& request) {
        // Sent again from the finished post's own signal: it goes once that is handled.
        if (post_) {
            post_.release()->deleteLater();
        }
        sinceStart_.start();
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::max(ends_.remainingTimeAsDuration(), std::chrono::nanoseconds(0)));
        post_ = std::make_unique<HttpPost>(request, left, std::nullopt);
        QObject::connect(post_.get(), &HttpPost::finished, this, [this] { onPostFinished(); });
        post_->start();
    }
    void onPostFinished() {
        Next step = next(post_->takeOutcome());
        if (auto* request = std::get_if<ai::HttpRequest>(&step)) {
            return send(*request);
        }
        auto& value = std::get<Result<T>>(step);
        if (!value) {
            return this->fail(std::move(value.error()));
        }
        this->succeed(std::move(*value));
    }

    const ai::HttpRequest request_;
    const std::chrono::milliseconds limit_;
    std::unique_ptr<HttpPost> post_;
    QDeadlineTimer ends_;
    QElapsedTimer sinceStart_;
};

}  // namespace velnarod::services
