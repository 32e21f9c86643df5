#include "log_file.h"

#include "files.h"
#include "log.h"
#include "qt_text.h"
#include "user_dirs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace velnarod::services {

LogFile::LogFile(std::string path, std::int64_t limit) : path_(std::move(path)), limit_(limit) {}

std::string newerHalf(std::string_view text) {
    // A line that starts right at the middle is kept whole.
    const std::size_t middle = text.size() / 2;
    const std::size_t cut = text.find('\n', middle == 0 ? 0 : middle - 1);
    return cut == std::string_view::npos ? std::string() : std::string(text.substr(cut + 1));
}

void LogFile::trimFor(std::int64_t incoming) const {
    const QFileInfo info(toQ(path_));
    if (!info.exists() || info.size() + incoming <= limit_) {
        return;
    }
    if (auto text = readFile(info.filePath())) {
        (void)replaceFile(info.filePath(), newerHalf(*text), kOwnerOnly);
    }
}

void LogFile::append(std::string_view line) const {
    const QString path = toQ(path_);
    // The folder is the configuration folder, which may not exist before the
    // first start has written the configuration.
    QDir().mkpath(QFileInfo(path).absolutePath());
    trimFor(static_cast<std::int64_t>(line.size()));
    // Opened and closed per line: the launcher and its restarted copy write
    // to the same file, one after the other. A new file is the user's alone
    // from the start: the lines can name files and services.
    QFile file(path);
    if (file.open(QIODevice::Append, kOwnerOnly)) {
        file.write(line.data(), static_cast<qint64>(line.size()));
    }
}

void setLogFile(const std::string& path) {
    if (path.empty()) {
        log::setSink({});
        return;
    }
    log::setSink([file = LogFile(path)](std::string_view line) { file.append(line); });
}

std::string logFilePath() {
    return joinPath(configDir(), "velnarod.log");
}

}  // namespace velnarod::services
