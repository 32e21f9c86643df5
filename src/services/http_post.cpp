#include "http_post.h"

#include "network_reply.h"

#include <algorithm>

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace velnarod::services {

namespace {

// What came is handed on in pieces of at most this much, and for at most
// this long a turn of the event loop, the rest on the next turn: a fast
// server's megabytes, read in one go, would hold the window for the whole of
// their parsing.
constexpr qint64 kPieceBytes = 64 * 1024;
constexpr std::chrono::milliseconds kTurnBudget{4};

}  // namespace

HttpPost::HttpPost(ai::HttpRequest request, std::chrono::milliseconds limit,
                   std::optional<std::chrono::milliseconds> silence, QObject* parent)
    : JobOf(parent), request_(std::move(request)), limit_(limit), silence_(silence) {
    deadline_.setSingleShot(true);
    connect(&deadline_, &QTimer::timeout, this,
            [this] { failWith(Error(ErrorKind::TimedOut, std::string(ai::kDeadlineText))); });
    reading_.setInterval(0);
    connect(&reading_, &QTimer::timeout, this, &HttpPost::readPiece);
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
    reading_.stop();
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
        // Room for the whole body at once, so that a long one is not copied
        // as it grows; never more than a body may be.
        const auto length = reply_->header(QNetworkRequest::ContentLengthHeader).toULongLong();
        if (keepBody_ && length > 0) {
            body_.reserve(std::min<std::size_t>(length, ai::kMaxResponseBody));
        }
        return;
    }
    failWith(redirectError(status, reply_->rawHeader("Location").toStdString()));
}

// The limit counts what has come but was not handed on yet, so that a
// server cannot fill memory faster than the pieces are read.
void HttpPost::onReadyRead() {
    if (!reply_->isOpen()) {
        return;  // the transfer timeout closed it
    }
    if (static_cast<std::size_t>(reply_->bytesAvailable()) > ai::kMaxResponseBody - bodyBytes_) {
        return failWith(Error(ErrorKind::TooLarge, ai::bodyTooLargeText()));
    }
    if (!reading_.isActive()) {
        reading_.start();
    }
}

// A fast machine hands on more of a fast server's body a turn, a slow one
// fewer pieces.
void HttpPost::readPiece() {
    QElapsedTimer turn;
    turn.start();
    while (reply_->isOpen() && reply_->bytesAvailable() > 0) {
        const QByteArray piece = reply_->read(kPieceBytes);
        bodyBytes_ += static_cast<std::size_t>(piece.size());
        if (keepBody_) {
            body_.append(piece.constData(), static_cast<std::size_t>(piece.size()));
        }
        emit received(piece);
        if (!reply_) {
            return;  // the piece's reader ended the exchange
        }
        if (std::chrono::milliseconds(turn.elapsed()) >= kTurnBudget) {
            return;
        }
    }
    reading_.stop();
    if (replyFinished_) {
        complete();
    }
}

void HttpPost::onFinished() {
    replyFinished_ = true;
    onReadyRead();  // what is left still counts against the limit
    if (reply_) {
        reading_.start();  // hands on the rest, then ends the exchange
    }
}

void HttpPost::complete() {
    if (answeredStatus(*reply_) > 0) {
        ai::HttpResponse answer = takeResponse();
        stop();
        return succeed(std::move(answer));
    }
    failWith(replyError(*reply_));
}

ai::HttpResponse HttpPost::takeResponse() {
    ai::HttpResponse answer;
    answer.status = answeredStatus(*reply_);
    answer.body = std::move(body_);
    for (const auto& [name, value] : reply_->rawHeaderPairs()) {
        answer.headers.emplace_back(name.toStdString(), value.toStdString());
    }
    return answer;
}

}  // namespace velnarod::services
