#include "platform/files.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velnarod::platform {
namespace {

std::string sysError(const std::string& op, const std::string& path) {
    return op + " " + path + ": " + std::strerror(errno);
}

Status writeAll(int fd, std::string_view bytes, const std::string& path) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return fail(sysError("write", path));
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

Status fillTemporary(int fd, const std::string& tmp, std::string_view bytes, unsigned mode) {
    if (::fchmod(fd, static_cast<mode_t>(mode)) != 0) {
        return fail(sysError("chmod", tmp));
    }
    if (auto written = writeAll(fd, bytes, tmp); !written) {
        return written;
    }
    if (::fsync(fd) != 0) {
        return fail(sysError("sync", tmp));
    }
    return {};
}

}  // namespace

Status replaceFile(const std::string& path, std::string_view bytes, unsigned mode) {
    std::string tmp = path + ".tmp-XXXXXX";
    // mkstemp creates the file with owner-only access, so a secret is never
    // readable by others, not even for a moment.
    const int fd = ::mkstemp(tmp.data());
    if (fd < 0) {
        return fail(sysError("open", path));
    }
    Status filled = fillTemporary(fd, tmp, bytes, mode);
    if (::close(fd) != 0 && filled) {
        filled = fail(sysError("close", tmp));
    }
    if (filled && ::rename(tmp.c_str(), path.c_str()) != 0) {
        filled = fail(sysError("rename", path));
    }
    if (!filled) {
        ::unlink(tmp.c_str());
    }
    return filled;
}

}  // namespace velnarod::platform
