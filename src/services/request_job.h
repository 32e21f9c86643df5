#pragma once

#include "http_post.h"
#include "job.h"

#include <chrono>
#include <memory>
#include <optional>

#include <QElapsedTimer>

namespace velnarod::services {

// A job of one HTTP exchange whose outcome a subclass reads into its value:
// the short questions the settings ask a service.
template <typename T>
class RequestJob : public JobOf<T> {
public:
    RequestJob(ai::HttpRequest request, std::chrono::milliseconds limit, QObject* parent)
        : JobOf<T>(parent), request_(std::move(request)), limit_(limit) {}
    ~RequestJob() override { this->abandon(); }

protected:
    // The value, or why there is none, from how the exchange ended.
    virtual Result<T> read(const Result<ai::HttpResponse>& outcome) = 0;
    // Since the request was sent.
    std::chrono::milliseconds elapsed() const {
        return std::chrono::milliseconds(sinceStart_.elapsed());
    }

    void begin() override {
        sinceStart_.start();
        post_ = std::make_unique<HttpPost>(request_, limit_, std::nullopt);
        QObject::connect(post_.get(), &HttpPost::finished, this, [this] { onPostFinished(); });
        post_->start();
    }
    void abort() override {
        if (post_) {
            post_->disconnect(this);
            post_->cancel();
        }
    }
    std::string cancelledText() const override { return std::string(ai::kCancelledText); }

private:
    void onPostFinished() {
        auto value =
            read(post_->failure() ? Result<ai::HttpResponse>(std::unexpected(*post_->failure()))
                                  : Result<ai::HttpResponse>(post_->value()));
        if (!value) {
            return this->fail(std::move(value.error()));
        }
        this->succeed(std::move(*value));
    }

    const ai::HttpRequest request_;
    const std::chrono::milliseconds limit_;
    std::unique_ptr<HttpPost> post_;
    QElapsedTimer sinceStart_;
};

}  // namespace velnarod::services
