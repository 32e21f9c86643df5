#pragma once

#include "job.h"

#include <chrono>
#include <memory>

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QPointer>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;

namespace velnarod::services {

struct DownloadSpec {
    QString url;
    QByteArray sha256;    // the file's expected SHA-256, in hex
    QString destination;  // where the checked file goes
    std::chrono::milliseconds silence{std::chrono::minutes(1)};
};

// Downloads one file whose content is known in advance. The bytes go to
// "<destination>.part" as they arrive, hashed on the way; only a file with
// the expected SHA-256 becomes the destination, and any other outcome
// (wrong hash, failure, cancel) leaves no file behind. Progress counts KiB
// against the announced size (0 while it is unknown). Redirects are followed
// to https addresses only, a few times at most; certificates are checked and
// the system's proxy settings apply, as for every exchange. Gives the
// destination.
class FileDownload : public JobOf<QString> {
    Q_OBJECT

public:
    explicit FileDownload(DownloadSpec spec, QObject* parent = nullptr);
    ~FileDownload() override;

protected:
    void begin() override;
    void abort() override;
    std::string cancelledText() const override { return "download cancelled"; }

private:
    void request(const QUrl& url);
    void onMetaData();
    void onReadyRead();
    void onFinished();
    void finish();
    void failWith(Error why);
    void stopReply();

    const DownloadSpec spec_;
    std::unique_ptr<QNetworkAccessManager> manager_;
    QPointer<QNetworkReply> reply_;
    QFile part_;
    QCryptographicHash hash_{QCryptographicHash::Sha256};
    int redirects_ = 0;
};

}  // namespace velnarod::services
