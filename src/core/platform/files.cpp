#include "platform/files.h"

#include <fstream>
#include <sstream>
#include <system_error>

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
    return fromPath(toPath(a) / toPath(b));
}

Status makeDirectories(const std::string& dir) {
    std::error_code ec;
    const std::filesystem::path p = toPath(dir);
    std::filesystem::create_directories(p, ec);
    if (ec) {
        return fail("mkdir " + dir + ": " + ec.message());
    }
    if (!std::filesystem::is_directory(p, ec)) {
        return fail("mkdir " + dir + ": not a directory");
    }
    return {};
}

Result<std::string> readFile(const std::string& path) {
    std::ifstream in(toPath(path), std::ios::binary);
    if (!in) {
        std::error_code ec;
        const bool exists = std::filesystem::exists(toPath(path), ec);
        return fail(
            "open " + path + ": " +
            (exists ? std::string("permission denied") : std::string("no such file or directory")));
    }
    std::ostringstream buf;
    buf << in.rdbuf();
    if (in.bad()) {
        return fail("read " + path + ": input/output error");
    }
    return std::move(buf).str();
}

}  // namespace velnarod::platform
