#include "log_file.h"

#include "platform/files.h"

#include <filesystem>
#include <fstream>
#include <system_error>

namespace velnarod::log {

LogFile::LogFile(std::string path, std::uintmax_t limit) : path_(std::move(path)), limit_(limit) {}

std::string newerHalf(std::string_view text) {
    // A line that starts right at the middle is kept whole.
    const std::size_t middle = text.size() / 2;
    const std::size_t cut = text.find('\n', middle == 0 ? 0 : middle - 1);
    return cut == std::string_view::npos ? std::string() : std::string(text.substr(cut + 1));
}

void LogFile::trimFor(std::uintmax_t incoming) const {
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(platform::toPath(path_), ec);
    if (ec || size + incoming <= limit_) {
        return;
    }
    if (auto text = platform::readFile(path_)) {
        (void)platform::replaceFile(path_, newerHalf(*text), 0644);
    }
}

void LogFile::append(std::string_view line) const {
    const std::filesystem::path file = platform::toPath(path_);
    // The folder is the configuration folder, which may not exist before the
    // first start has written the configuration.
    if (file.has_parent_path()) {
        std::error_code ec;
        std::filesystem::create_directories(file.parent_path(), ec);
    }
    trimFor(line.size());
    // Opened and closed per line: the launcher and its restarted copy write
    // to the same file, one after the other.
    std::ofstream out(file, std::ios::binary | std::ios::app);
    out.write(line.data(), static_cast<std::streamsize>(line.size()));
}

}  // namespace velnarod::log
