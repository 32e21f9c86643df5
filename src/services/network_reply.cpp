/*
 * Sets up network access for one address and sorts out how an exchange ended. answeredStatus tells
 * an HTTP answer from a failure below HTTP; for the latter, replyError maps Qt's error code to an
 * ErrorKind and keeps Qt's own words as the cause where the kind has a fixed text. redirectError
 * needs no reply, just the status and the location.
 */
#include "network_reply.h"

#include "ai/http_message.h"
#include "ai/service_address.h"

#include <mutex>

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QNetworkReply>

namespace velnarod::services {
namespace {

// The system's proxy settings, read once for the whole program.
void useSystemProxies() {
    // The setting is process-wide: threads that arrive together set it once, and none goes on
    // before it is in place.
    static std::once_flag once;
    std::call_once(once, [] { QNetworkProxyFactory::setUseSystemConfiguration(true); });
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
        // Qt numbers the proxy errors from 101 to 199 without a gap for others, so a proxy that
        // refuses or times out counts as unreachable too.
        return error >= QNetworkReply::ProxyConnectionRefusedError &&
               error <= QNetworkReply::UnknownProxyError;
    }
}

}  // namespace

std::unique_ptr<QNetworkAccessManager> newNetworkAccess(const std::string& url) {
    useSystemProxies();
    auto manager = std::make_unique<QNetworkAccessManager>();
    if (ai::isLoopbackUrl(url)) {
        // A proxy set on the manager itself overrides the process-wide system setting made above.
        manager->setProxy(QNetworkProxy::NoProxy);
    }
    return manager;
}

int answeredStatus(const QNetworkReply& reply) {
    const int status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const auto error = reply.error();
    // Qt numbers errors by layer: below 200 lie connection and proxy, from 201 the answers. A 404
    // is error 203 and keeps its status; a connection closed after a 200 status line is error 2
    // and gives 0.
    const bool transportFailure = (error > QNetworkReply::NoError && error < 200) ||
                                  error == QNetworkReply::ProtocolUnknownError ||
                                  error == QNetworkReply::ProtocolFailure;
    return transportFailure ? 0 : status;
}

Error replyError(const QNetworkReply& reply) {
    const auto error = reply.error();
    Error cause(reply.errorString().toStdString());
    if (error == QNetworkReply::OperationCanceledError) {
        // Only the transfer timeout cancels a reply that we did not abort.
        return Error(ErrorKind::Silence, std::string(ai::kSilenceText));
    }
    // The text is the same as for an unreachable host; the kind and the cause tell the two apart.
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

Error redirectError(int status, const std::string& location) {
    ErrorDetails details;
    details.httpStatus = status;
    details.location = location;
    std::string message = "status " + std::to_string(status);
    if (!location.empty()) {
        message += " (Location: " + location + ")";
    }
    return Error(ErrorKind::Redirected, message, std::move(details));
}

}  // namespace velnarod::services
