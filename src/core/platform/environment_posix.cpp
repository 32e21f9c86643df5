#include "platform/environment.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace velnarod::platform {

std::optional<std::string> getEnv(std::string_view name) {
    const char* v = std::getenv(std::string(name).c_str());
    if (v == nullptr) {
        return std::nullopt;
    }
    return std::string(v);
}

std::string getEnvOrEmpty(std::string_view name) {
    return getEnv(name).value_or(std::string());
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

std::vector<std::string> environmentCopy() {
    std::vector<std::string> out;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
        out.emplace_back(*e);
    }
    return out;
}

}  // namespace velnarod::platform
