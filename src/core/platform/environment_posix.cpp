/*
 * Reads and changes environment variables through the C library and finds the running program
 * through Linux's /proc. Names and values are copied into strings first, because a string_view
 * need not end in the NUL those calls rely on.
 */
#include "platform/environment.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

namespace velnarod::platform {

std::optional<std::string> getEnv(std::string_view name) {
    const char* v = std::getenv(std::string(name).c_str());
    if (v == nullptr) {
        return std::nullopt;
    }
    return std::string(v);
}

Status setEnv(std::string_view name, std::string_view value) {
    if (::setenv(std::string(name).c_str(), std::string(value).c_str(), 1) != 0) {
        return fail(std::string("setenv ") + std::string(name) + ": " + std::strerror(errno));
    }
    return {};
}

Status unsetEnv(std::string_view name) {
    if (::unsetenv(std::string(name).c_str()) != 0) {
        return fail(std::string("unsetenv ") + std::string(name) + ": " + std::strerror(errno));
    }
    return {};
}

Result<std::string> executablePath() {
    std::string buf(256, '\0');
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
        if (n < 0) {
            return fail(std::string("readlink /proc/self/exe: ") + std::strerror(errno));
        }
        // readlink cuts a long path without saying so, hence a full buffer counts as too small:
        // 256 bytes read into 256 means another try with 512.
        if (static_cast<std::size_t>(n) < buf.size()) {
            buf.resize(static_cast<std::size_t>(n));
            return buf;
        }
        buf.resize(buf.size() * 2);
    }
}

}  // namespace velnarod::platform
