#include "files.h"

#include <QSaveFile>

namespace velnarod::services {
namespace {

Error fileError(const char* op, const QString& path, const QFileDevice& file) {
    return Error(ErrorKind::Io, std::string(op) + " " + path.toStdString() + ": " +
                                    file.errorString().toStdString());
}

}  // namespace

Status replaceFile(const QString& path, std::string_view bytes,
                   QFileDevice::Permissions permissions) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return std::unexpected(fileError("open", path, file));
    }
    // Set on the temporary file, so that the name never shows wider bits.
    file.setPermissions(permissions);
    if (file.write(bytes.data(), static_cast<qint64>(bytes.size())) !=
        static_cast<qint64>(bytes.size())) {
        file.cancelWriting();
        return std::unexpected(fileError("write", path, file));
    }
    if (!file.commit()) {
        return std::unexpected(fileError("rename", path, file));
    }
    return {};
}

}  // namespace velnarod::services
