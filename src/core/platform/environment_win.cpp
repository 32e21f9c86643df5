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

std::string getEnvOrEmpty(std::string_view name) {
    return getEnv(name).value_or(std::string());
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

std::vector<std::string> environmentCopy() {
    std::vector<std::string> out;
    wchar_t* block = GetEnvironmentStringsW();
    if (block == nullptr) {
        return out;
    }
    for (const wchar_t* p = block; *p != L'\0';) {
        const std::wstring_view entry(p);
        // Entries such as "=C:=C:\\" are the shell's drive memory, not variables.
        if (entry.front() != L'=') {
            out.push_back(narrow(entry));
        }
        p += entry.size() + 1;
    }
    FreeEnvironmentStringsW(block);
    return out;
}

}  // namespace velnarod::platform
