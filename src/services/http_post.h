#pragma once

#include "ai/http_message.h"
#include "job.h"

#include <chrono>
#include <memory>
#include <optional>

#include <QByteArray>
#include <QPointer>
#include <QTimer>

class QNetworkAccessManager;
class QNetworkReply;

namespace velnarod::services {

// One POST (or, as the request says, GET) over QtNetwork. Any HTTP status but a redirect is an
// answer; a redirect is not followed and fails (kind Redirected, with the Location), so nothing
// goes to the place it names. Certificates are checked; the system's proxy settings apply, except
// for a loopback address. The body is handed on piece by piece as it arrives, and the exchange
// fails when it grows over ai::kMaxResponseBody, when `limit` passes, or when `silence` passes
// without a byte from the server.
class HttpPost : public JobOf<ai::HttpResponse> {
    Q_OBJECT

public:
    HttpPost(ai::HttpRequest request, std::chrono::milliseconds limit,
             std::optional<std::chrono::milliseconds> silence, QObject* parent = nullptr);
    ~HttpPost() override;

    // The reader of the pieces has the body in hand (an event stream read as
    // it comes): from now on the response's body holds nothing of it.
    void stopKeepingBody() {
        keepBody_ = false;
        body_ = {};
    }

    // Of the body handed on so far, kept or not.
    std::size_t bodyBytes() const { return bodyBytes_; }

signals:
    // The next piece of the body, as it arrived.
    void received(const QByteArray& piece);

protected:
    void begin() override;
    void abort() override;
    std::string cancelledText() const override { return std::string(ai::kCancelledText); }

private:
    void onMetaData();
    void onReadyRead();
    void readPiece();
    void onFinished();
    void complete();
    void failWith(Error why);
    void stop();
    ai::HttpResponse takeResponse();

    const ai::HttpRequest request_;
    const std::chrono::milliseconds limit_;
    const std::optional<std::chrono::milliseconds> silence_;
    std::unique_ptr<QNetworkAccessManager> manager_;
    QPointer<QNetworkReply> reply_;
    QTimer deadline_;
    QTimer reading_;  // hands on what has come, a few pieces per turn of the event loop
    std::string body_;
    std::size_t bodyBytes_ = 0;  // of the body so far, kept or not
    bool keepBody_ = true;
    bool ending_ = false;         // the reply is being aborted by us
    bool replyFinished_ = false;  // all of it has come; what is left is handed on first
};

}  // namespace velnarod::services
