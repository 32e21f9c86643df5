#include "platform/environment.h"
#include "platform/text_win.h"

#include <cstdlib>

#include <windows.h>

namespace velnarod::platform {

std::optional<std::string> getEnv(std::string_view name) {
    const std::wstring wname = widen(name);
    std::wstring value;
    // Another thread may grow the value between asking for its size and
    // reading it, so the read is repeated until the buffer was big enough.
    for (;;) {
        SetLastError(ERROR_SUCCESS);
        const DWORD n =
            GetEnvironmentVariableW(wname.c_str(), value.data(), static_cast<DWORD>(value.size()));
        if (n == 0) {
            if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) {
                return std::nullopt;
            }
            return std::string();
        }
        if (n < value.size()) {
            value.resize(n);
            return narrow(value);
        }
        value.resize(n);  // the size asked for includes the terminating NUL
    }
}

// The C runtime keeps a copy of the environment, which Qt reads: both are set,
// the runtime's first, as it also sets the process's and would drop an empty
// value that the process's block keeps.
Status setEnv(std::string_view name, std::string_view value) {
    _wputenv_s(widen(name).c_str(), widen(value).c_str());
    if (!SetEnvironmentVariableW(widen(name).c_str(), widen(value).c_str())) {
        return fail("SetEnvironmentVariable " + std::string(name) + ": " +
                    windowsErrorText(GetLastError()));
    }
    return {};
}

Status unsetEnv(std::string_view name) {
    _wputenv_s(widen(name).c_str(), L"");
    if (!SetEnvironmentVariableW(widen(name).c_str(), nullptr) &&
        GetLastError() != ERROR_ENVVAR_NOT_FOUND) {
        return fail("SetEnvironmentVariable " + std::string(name) + ": " +
                    windowsErrorText(GetLastError()));
    }
    return {};
}

Result<std::string> executablePath() {
    std::wstring buf(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
        if (n == 0) {
            return fail("GetModuleFileName: " + windowsErrorText(GetLastError()));
        }
        // A full buffer means the name may have been cut short.
        if (n < buf.size()) {
            buf.resize(n);
            return narrow(buf);
        }
        buf.resize(buf.size() * 2);
    }
}

}  // namespace velnarod::platform
