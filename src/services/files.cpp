#include "files.h"

#include <algorithm>
#include <memory>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPromise>
#include <QThreadPool>

#ifndef _WIN32
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>
#endif

namespace velnarod::services {
namespace {

Error fileError(const char* op, const QString& path, const QFileDevice& file) {
    return Error(ErrorKind::Io, std::string(op) + " " + path.toStdString() + ": " +
                                    file.errorString().toStdString());
}

// The random part of the temporary names earlier versions used: six letters
// or digits on POSIX (mkstemp), eight on Windows.
bool isTemporarySuffix(QStringView suffix) {
    if (suffix.size() < 6 || suffix.size() > 8) {
        return false;
    }
    return std::all_of(suffix.begin(), suffix.end(),
                       [](QChar c) { return c.unicode() < 128 && c.isLetterOrNumber(); });
}

}  // namespace

Status replaceFile(const QString& path, std::string_view bytes,
                   QFileDevice::Permissions permissions) {
    FileReplacement file(path, permissions);
    if (auto opened = file.open(); !opened) {
        return opened;
    }
    if (auto written = file.write(bytes); !written) {
        return written;
    }
    return file.commit();
}

FileReplacement::FileReplacement(const QString& path, QFileDevice::Permissions permissions)
    : path_(path), permissions_(permissions), file_(path) {}

// Unbuffered, so that a short write (a full disk) shows in write() below: a
// buffered one would only come out in commit(), which renames whatever
// reached the temporary file.
Status FileReplacement::open() {
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        return std::unexpected(fileError("open", path_, file_));
    }
    // Set on the temporary file, so that the name never shows wider bits.
    file_.setPermissions(permissions_);
    return {};
}

Status FileReplacement::write(std::string_view bytes) {
    if (file_.write(bytes.data(), static_cast<qint64>(bytes.size())) !=
        static_cast<qint64>(bytes.size())) {
        file_.cancelWriting();
        return std::unexpected(fileError("write", path_, file_));
    }
    return {};
}

QFuture<void> FileReplacement::flushInBackground() {
#ifndef _WIN32
    // A descriptor of its own, so that the worker never touches the file's
    // object and the file may be committed or dropped while it flushes.
    const int fd = ::fcntl(file_.handle(), F_DUPFD_CLOEXEC, 0);
    if (fd >= 0) {
        auto promise = std::make_shared<QPromise<void>>();
        promise->start();
        QFuture<void> flushed = promise->future();
        QThreadPool::globalInstance()->start([fd, promise] {
            ::fdatasync(fd);  // an error shows again in commit()'s own flush
            ::close(fd);
            promise->finish();
        });
        return flushed;
    }
#endif
    return QtFuture::makeReadyFuture();
}

Status FileReplacement::commit() {
    if (!file_.commit()) {
        return std::unexpected(fileError("rename", path_, file_));
    }
    return {};
}

Result<std::string> readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::unexpected(fileError("open", path, file));
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        return std::unexpected(fileError("read", path, file));
    }
    return bytes.toStdString();
}

Status makeFolder(const QString& path) {
    if (!QDir().mkpath(path) || !QFileInfo(path).isDir()) {
        return fail("mkdir " + path.toStdString() + ": cannot create the folder");
    }
    return {};
}

Status syncFolder([[maybe_unused]] const QString& path) {
#ifndef _WIN32
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return fail("sync " + path.toStdString() + ": " + std::strerror(errno));
    }
    const bool synced = ::fsync(fd) == 0;
    const int error = errno;
    ::close(fd);
    if (!synced) {
        return fail("sync " + path.toStdString() + ": " + std::strerror(error));
    }
#endif
    return {};
}

void removeStaleTemporaries(const QString& path) {
    const QFileInfo target(path);
    QDir folder = target.absoluteDir();
    // Earlier versions' "NAME.tmp-XXXXXX", and "NAME.XXXXXX" that a save
    // killed while its temporary file was being put in place leaves.
    for (const QString& prefix : {target.fileName() + ".tmp-", target.fileName() + "."}) {
        const bool qtName = !prefix.endsWith(u'-');  // exactly QTemporaryFile's six characters
        for (const QString& name : folder.entryList({prefix + "*"}, QDir::Files | QDir::Hidden)) {
            const QStringView suffix = QStringView(name).mid(prefix.size());
            if (isTemporarySuffix(suffix) && (!qtName || suffix.size() == 6)) {
                folder.remove(name);  // best effort: a file that stays is only clutter
            }
        }
    }
}

Result<QString> useFreeName(const QString& stem, const QString& ext,
                            const std::function<Result<bool>(const QString&)>& use) {
    constexpr int kMaxAttempts = 1000;
    for (int n = 1; n <= kMaxAttempts; ++n) {
        const QString name = n == 1 ? stem + ext : stem + "_" + QString::number(n) + ext;
        auto used = use(name);
        if (!used) {
            return std::unexpected(used.error());
        }
        if (*used) {
            return name;
        }
    }
    return fail("no free name for " + (stem + ext).toStdString());
}

}  // namespace velnarod::services
