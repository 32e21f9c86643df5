#include "platform/files.h"

#include <algorithm>
#include <fstream>
#include <random>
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

Result<std::string> makeFreshFolder(const std::string& parent, std::string_view prefix) {
    std::random_device seed;
    std::mt19937_64 random(seed());
    std::error_code ec;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = std::string(prefix) + std::to_string(random() % 1000000000000u);
        const std::filesystem::path dir = toPath(joinPath(parent, name));
        // create_directory reports false for a folder that was already there,
        // so a folder someone else prepared is never taken over.
        if (std::filesystem::create_directory(dir, ec)) {
            std::filesystem::permissions(dir, std::filesystem::perms::owner_all, ec);
            return fromPath(dir);
        }
        if (ec) {
            return fail("mkdir " + fromPath(dir) + ": " + ec.message());
        }
    }
    return fail("mkdir: no free name in " + parent);
}

namespace {

// The random part of replaceFile's temporary names: six letters or digits on
// POSIX (mkstemp), eight on Windows.
bool isTemporarySuffix(std::string_view suffix) {
    if (suffix.size() < 6 || suffix.size() > 8) {
        return false;
    }
    return std::all_of(suffix.begin(), suffix.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    });
}

}  // namespace

void removeStaleTemporaries(const std::string& path) {
    const std::filesystem::path target = toPath(path);
    const std::string prefix = fromPath(target.filename()) + ".tmp-";
    std::error_code ec;
    std::filesystem::directory_iterator it(
        target.has_parent_path() ? target.parent_path() : std::filesystem::path("."), ec);
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        const std::string name = fromPath(it->path().filename());
        if (name.starts_with(prefix) &&
            isTemporarySuffix(std::string_view(name).substr(prefix.size()))) {
            std::error_code ignored;  // best effort: a file that stays is only clutter
            std::filesystem::remove(it->path(), ignored);
        }
    }
}

Result<std::string> useFreeName(const std::string& stem, const std::string& ext,
                                const std::function<Result<bool>(const std::string&)>& use) {
    constexpr int kMaxAttempts = 1000;
    for (int n = 1; n <= kMaxAttempts; ++n) {
        const std::string name = n == 1 ? stem + ext : stem + "_" + std::to_string(n) + ext;
        auto used = use(name);
        if (!used) {
            return std::unexpected(used.error());
        }
        if (*used) {
            return name;
        }
    }
    return fail("no free name for " + stem + ext);
}

}  // namespace velnarod::platform
