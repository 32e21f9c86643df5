#include "http_post.h"

#include <mutex>

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace velnarod::services {

namespace {

// The system's proxy settings, read once for the whole program.
void useSystemProxies() {
    static std::once_flag once;
    std::call_once(once, [] { QNetworkProxyFactory::setUseSystemConfiguration(true); });
}

bool isLoopback(const QUrl& url) {
    const QString host = url.host();
    return host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0 ||
           QHostAddress(host).isLoopback();
}

// The HTTP status of a reply that is an answer, or 0 when the exchange
// failed below HTTP (which may happen after the status line came).
int answeredStatus(const QNetworkReply& reply) {
    const int status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const auto error = reply.error();
    const bool transportFailure = (error > QNetworkReply::NoError && error < 200) ||
                                  error == QNetworkReply::ProtocolUnknownError ||
                                  error == QNetworkReply::ProtocolFailure;
    return transportFailure ? 0 : status;
}

bool unreachable(QNetworkReply::NetworkError error) {
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
        return true;
    default:
        return error >= QNetworkReply::ProxyConnectionRefusedError &&
               error <= QNetworkReply::UnknownProxyError;
    }
}

}  // namespace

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
    useSystemProxies();
    manager_ = std::make_unique<QNetworkAccessManager>();
    if (isLoopback(url)) {
        manager_->setProxy(QNetworkProxy::NoProxy);
    }
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    if (silence_) {
        request.setTransferTimeout(static_cast<int>(silence_->count()));
    }
    for (const auto& [name, value] : request_.headers) {
        request.setRawHeader(QByteArray::fromStdString(name), QByteArray::fromStdString(value));
    }
    reply_ = manager_->post(request, QByteArray::fromStdString(request_.body));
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
    fail(Error("POST " + request_.url, std::move(why)));
}

// A redirect goes no further: the body it names a place for is not sent there.
void HttpPost::onMetaData() {
    const int status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status < 300 || status > 399) {
        return;
    }
    ErrorDetails details;
    details.httpStatus = status;
    details.location = reply_->rawHeader("Location").toStdString();
    std::string message = "status " + std::to_string(status);
    if (!details.location.empty()) {
        message += " (Location: " + details.location + ")";
    }
    failWith(Error(ErrorKind::Redirected, message, std::move(details)));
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
    failWith(replyError());
}

Error HttpPost::replyError() const {
    const auto error = reply_->error();
    Error cause(reply_->errorString().toStdString());
    if (error == QNetworkReply::OperationCanceledError) {
        // Only the transfer timeout cancels a reply that we did not abort.
        return Error(ErrorKind::Silence, std::string(ai::kSilenceText));
    }
    if (error == QNetworkReply::SslHandshakeFailedError) {
        return Error(ErrorKind::Tls, std::string(ai::kUnreachableText), {}, std::move(cause));
    }
    if (unreachable(error)) {
        return Error(ErrorKind::Unreachable, std::string(ai::kUnreachableText), {},
                     std::move(cause));
    }
    if (error == QNetworkReply::ProtocolUnknownError) {
        return Error("unsupported protocol");
    }
    return cause;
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
