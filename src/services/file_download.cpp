/*
 * Fetches one file over HTTP into a part file, hashing the bytes as they come, and renames it only
 * when the digest matches. begin() checks the address, and request() starts one exchange; a
 * redirect drops that exchange and calls request() again with an emptied file. The reply's signals
 * drive the rest, and onFinished() leads to finish(). Errors found here pass through failWith(),
 * which clears up before it reports.
 */
#include "file_download.h"

#include "network_reply.h"

#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace velnarod::services {
namespace {

constexpr int kMaxRedirects = 5;

std::string text(const QString& s) {
    return s.toStdString();
}

}  // namespace

FileDownload::FileDownload(DownloadSpec spec, QObject* parent)
    : JobOf(parent), spec_(std::move(spec)) {}

FileDownload::~FileDownload() {
    abandon();
}

void FileDownload::begin() {
    const QUrl url(spec_.url, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || url.host().isEmpty()) {
        return failWith(Error("invalid URL"));
    }
    if (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")) {
        return failWith(Error("unsupported protocol"));
    }
    part_.setFileName(spec_.destination + QStringLiteral(".part"));
    manager_ = newNetworkAccess(text(spec_.url));
    request(url);
}

// Runs for the first address and again for each redirect followed; file and hash start afresh
// together, so the digest covers just the last reply's bytes.
void FileDownload::request(const QUrl& url) {
    if (!part_.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return failWith(Error(ErrorKind::Io, text(part_.errorString())));
    }
    hash_.reset();
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    // Limits the time without any data, not the whole download.
    request.setTransferTimeout(static_cast<int>(spec_.silence.count()));
    reply_ = manager_->get(request);
    connect(reply_, &QNetworkReply::metaDataChanged, this, &FileDownload::onMetaData);
    connect(reply_, &QNetworkReply::readyRead, this, &FileDownload::onReadyRead);
    connect(reply_, &QNetworkReply::finished, this, &FileDownload::onFinished);
}

// Official downloads move to their CDN; only a move that stays on TLS is taken.
void FileDownload::onMetaData() {
    const int status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status < 300 || status > 399) {
        return;
    }
    const QUrl next = reply_->url().resolved(QUrl::fromEncoded(reply_->rawHeader("Location")));
    // The scheme is tested first, so only https moves are counted: five are followed and the sixth
    // fails.
    if (next.scheme() != QLatin1String("https") || ++redirects_ > kMaxRedirects) {
        return failWith(redirectError(status, text(next.toString())));
    }
    stopReply();
    part_.close();
    request(next);
}

void FileDownload::onReadyRead() {
    if (!reply_->isOpen()) {
        return;  // the transfer timeout closed it
    }
    const QByteArray piece = reply_->readAll();
    if (piece.isEmpty()) {
        return;
    }
    hash_.addData(piece);
    if (part_.write(piece) != piece.size()) {
        return failWith(Error(ErrorKind::Io, text(part_.errorString())));
    }
    // Every piece, not Qt's progress signal, which it holds back to a few a second.
    const qint64 size = reply_->header(QNetworkRequest::ContentLengthHeader).toLongLong();
    emit progressed(static_cast<int>(part_.pos() / 1024), static_cast<int>(size / 1024), QString());
}

void FileDownload::onFinished() {
    // Takes in bytes that no readyRead has delivered yet. A write error in there ends in
    // stopReply(), which clears reply_, hence the test below.
    onReadyRead();
    if (!reply_) {
        return;  // failed on the last piece
    }
    const int status = answeredStatus(*reply_);
    if (status == 0) {
        return failWith(replyError(*reply_));
    }
    // An error page's body has gone into the part file as well; failWith() removes it.
    if (status < 200 || status > 299) {
        ErrorDetails details;
        details.httpStatus = status;
        return failWith(
            Error(ErrorKind::HttpStatus, "status " + std::to_string(status), std::move(details)));
    }
    stopReply();
    finish();
}

void FileDownload::finish() {
    part_.close();
    const QByteArray got = hash_.result().toHex().toUpper();
    if (got != spec_.sha256.toUpper()) {
        return failWith(Error("the file's SHA-256 is " + got.toStdString() + ", not the expected " +
                              spec_.sha256.toUpper().toStdString()));
    }
    // QFile::rename() does not overwrite, so an earlier file has to go first.
    QFile::remove(spec_.destination);
    if (!part_.rename(spec_.destination)) {
        return failWith(Error(ErrorKind::Io, text(part_.errorString())));
    }
    succeed(spec_.destination);
}

void FileDownload::stopReply() {
    if (reply_) {
        // abort() emits finished() at once, which would run onFinished() for a dropped reply;
        // hence the disconnect first. The deletion is deferred because this can run inside one of
        // the reply's own signals.
        reply_->disconnect(this);
        reply_->abort();
        reply_->deleteLater();
        reply_ = nullptr;
    }
}

void FileDownload::abort() {
    stopReply();
    part_.close();
    part_.remove();
}

void FileDownload::failWith(Error why) {
    abort();
    fail(Error("download " + text(spec_.url), std::move(why)));
}

}  // namespace velnarod::services
