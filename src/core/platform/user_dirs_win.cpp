/*
 * Takes the configuration and home folders from environment variables, but asks Win32 for the
 * temporary folder and converts the answer to UTF-8.
 */
#include "platform/environment.h"
#include "platform/text_win.h"
#include "platform/user_dirs.h"

#include <windows.h>

namespace velnarod::platform {

Result<std::string> userConfigDir() {
    return getEnvOrFail("AppData", "%AppData% is not defined");
}

Result<std::string> userHomeDir() {
    return getEnvOrFail("USERPROFILE", "%userprofile% is not defined");
}

std::string tempDir() {
    std::wstring buf(MAX_PATH + 1, L'\0');
    DWORD n = GetTempPathW(static_cast<DWORD>(buf.size()), buf.data());
    // When the buffer is too small, the result is the size needed including the terminator;
    // otherwise it is the length without it.
    if (n > buf.size()) {
        buf.resize(n);
        n = GetTempPathW(static_cast<DWORD>(buf.size()), buf.data());
    }
    // Cuts off the terminator and unused tail. A root such as "C:\" has three characters and keeps
    // its separator below.
    buf.resize(n);
    // GetTempPath ends in a separator; the other folders we hand out do not.
    if (buf.size() > 3 && (buf.back() == L'\\' || buf.back() == L'/')) {
        buf.pop_back();
    }
    return narrow(buf);
}

}  // namespace velnarod::platform
