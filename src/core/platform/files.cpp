/*
 * Converts between UTF-8 text and paths by way of char8_t strings, which the library reads as
 * UTF-8 whatever the platform's narrow encoding.
 */
#include "platform/files.h"

namespace velnarod::platform {

std::filesystem::path toPath(std::string_view utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string fromPath(const std::filesystem::path& path) {
    const std::u8string u = path.u8string();
    return std::string(u.begin(), u.end());
}

std::string joinPath(std::string_view a, std::string_view b) {
    if (a.empty()) {
        return std::string(b);
    }
    // An absolute b replaces a.
    return fromPath(toPath(a) / toPath(b));
}

}  // namespace velnarod::platform
