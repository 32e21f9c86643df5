#include "http_post.h"

#include "network_reply.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace velnarod::services {

HttpPost::HttpPost(ai::HttpRequest request, std::chrono::milliseconds limit,
                   std::optional<std::chrono::milliseconds> silence, QObject* parent)
    : JobOf(parent), request_(std::move(request)), limit_(limit), silence_(silence) {
    deadline_.setSingleShot(true);
    connect(&deadline_, &QTimer::timeout, this,
            [this] { failWith(Error(ErrorKind::TimedOut, std::string(ai::kDeadlineText))); });
}

HttpPost::~HttpPost() {
    abandon();
}

void HttpPost::begin() {
    const QUrl url(QString::fromStdString(request_.url), QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || url.host().isEmpty()) {
        return failWith(Error("invalid URL"));
    }
    if (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")) {
        return failWith(Error("unsupported protocol"));
    }
    manager_ = newNetworkAccess(request_.url);
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    if (silence_) {
        request.setTransferTimeout(static_cast<int>(silence_->count()));
    }
    for (const auto& [name, value] : request_.headers) {
        request.setRawHeader(QByteArray::fromStdString(name), QByteArray::fromStdString(value));
    }
    reply_ = request_.method == "GET"
                 ? manager_->get(request)
                 : manager_->post(request, QByteArray::fromStdString(request_.body));
    connect(reply_, &QNetworkReply::metaDataChanged, this, &HttpPost::onMetaData);
    connect(reply_, &QNetworkReply::readyRead, this, &HttpPost::onReadyRead);
    connect(reply_, &QNetworkReply::finished, this, &HttpPost::onFinished);
    deadline_.start(limit_);
}

void HttpPost::abort() {
    stop();
}

void HttpPost::stop() {
    deadline_.stop();
    if (reply_) {
        ending_ = true;
        reply_->disconnect(this);
        reply_->abort();
        reply_->deleteLater();
        reply_ = nullptr;
    }
}

void HttpPost::failWith(Error why) {
    stop();
    fail(Error(request_.method + " " + request_.url, std::move(why)));
}

// A redirect goes no further: the body it names a place for is not sent there.
void HttpPost::onMetaData() {
    const int status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status < 300 || status > 399) {
        return;
    }
    failWith(redirectError(status, reply_->rawHeader("Location").toStdString()));
}

void HttpPost::onReadyRead() {
    if (!reply_->isOpen()) {
        return;  // the transfer timeout closed it
    }
    const QByteArray piece = reply_->readAll();
    if (piece.isEmpty()) {
        return;
    }
    if (static_cast<std::size_t>(piece.size()) > ai::kMaxResponseBody - body_.size()) {
        return failWith(Error(ErrorKind::TooLarge, ai::bodyTooLargeText()));
    }
    body_.append(piece.constData(), static_cast<std::size_t>(piece.size()));
    emit received(piece);
}

void HttpPost::onFinished() {
    onReadyRead();
    if (!reply_) {
        return;  // failed on the last piece
    }
    if (answeredStatus(*reply_) > 0) {
        ai::HttpResponse answer = response();
        stop();
        return succeed(std::move(answer));
    }
    failWith(replyError(*reply_));
}

ai::HttpResponse HttpPost::response() const {
    ai::HttpResponse answer;
    answer.status = answeredStatus(*reply_);
    answer.body = body_;
    for (const auto& [name, value] : reply_->rawHeaderPairs()) {
        answer.headers.emplace_back(name.toStdString(), value.toStdString());
    }
    return answer;
}

}  // namespace velnarod::services
