/*
 * Replaces, creates and renames files so that a name in use is either swapped whole or left as it
 * was. replaceFile fills a temporary through fillTemporary and writeAll, then renames it over the
 * target as the last step. createNewFile and renameNoReplace return false for a name already taken
 * and keep errors for other failures.
 */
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
        // write may take fewer bytes than it was given; the next round continues with the rest.
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

Status fillTemporary(int fd, const std::string& tmp, std::string_view bytes, unsigned mode) {
    // Set on the open file, the mode is not narrowed by the umask.
    if (::fchmod(fd, static_cast<mode_t>(mode)) != 0) {
        return fail(sysError("chmod", tmp));
    }
    if (auto written = writeAll(fd, bytes, tmp); !written) {
        return written;
    }
    // The bytes must be on disk before the rename, or a crash could leave the target's name on an
    // incomplete file.
    if (::fsync(fd) != 0) {
        return fail(sysError("sync", tmp));
    }
    return {};
}

}  // namespace

Status replaceFile(const std::string& path, std::string_view bytes, unsigned mode) {
    // The temporary sits in the target's own folder, as rename cannot cross file systems.
    std::string tmp = path + ".tmp-XXXXXX";
    // mkstemp creates the file with owner-only access, so a secret is never
    // readable by others, not even for a moment.
    const int fd = ::mkstemp(tmp.data());
    if (fd < 0) {
        return fail(sysError("open", path));
    }
    Status filled = fillTemporary(fd, tmp, bytes, mode);
    // The file is closed even after a failed fill, but then the earlier error is the one kept.
    if (::close(fd) != 0 && filled) {
        filled = fail(sysError("close", tmp));
    }
    if (filled && ::rename(tmp.c_str(), path.c_str()) != 0) {
        filled = fail(sysError("rename", path));
    }
    if (!filled) {
        ::unlink(tmp.c_str());
        return filled;
    }
    removeStaleTemporaries(path);
    return filled;
}

Result<bool> createNewFile(const std::string& path) {
    // O_EXCL makes the check and the creation one step, so of two callers racing for a name only
    // one gets true.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        if (errno == EEXIST) {
            return false;
        }
        return fail(sysError("create", path));
    }
    ::close(fd);
    return true;
}

Result<bool> renameNoReplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    if (errno == EEXIST) {
        return false;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return fail(sysError("rename", from));
    }
    // A file system without the flag: a hard link refuses an existing name.
    if (::link(from.c_str(), to.c_str()) != 0) {
        return errno == EEXIST ? Result<bool>(false) : fail(sysError("rename", from));
    }
    ::unlink(from.c_str());
    return true;
}

}  // namespace velnarod::platform
