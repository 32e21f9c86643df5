/*
 * Converts text between UTF-8 and UTF-16 and turns Win32 error codes into messages. Each
 * conversion calls its Win32 function twice, first to measure and then to fill a string of that
 * size. Error messages pass through narrow, so callers receive UTF-8.
 */
#include "platform/text_win.h"

#include <windows.h>

namespace velnarod::platform {

std::wstring widen(std::string_view utf8) {
    // The Win32 call treats a length of 0 as an invalid parameter, so empty text is answered here.
    if (utf8.empty()) {
        return {};
    }
    const int n =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    // With an explicit input length, n counts no terminator and is the string's size as it stands.
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

std::string narrow(std::wstring_view utf16) {
    if (utf16.empty()) {
        return {};
    }
    const int n = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()),
                                      nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), out.data(), n,
                        nullptr, nullptr);
    return out;
}

std::string windowsErrorText(unsigned long code, const wchar_t* module,
                             std::string_view fallbackName) {
    DWORD flags =
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
    HMODULE source = nullptr;
    if (module != nullptr) {
        source = GetModuleHandleW(module);
        flags |= FORMAT_MESSAGE_FROM_HMODULE;
    }
    wchar_t* buf = nullptr;
    const DWORD n =
        FormatMessageW(flags, source, code, 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
    std::string text = n > 0 ? narrow(std::wstring_view(buf, n)) : std::string();
    // FormatMessageW allocated the buffer, and text already holds its own copy. After a failed
    // lookup buf is still null, which LocalFree accepts.
    LocalFree(buf);
    // "Access is denied.\r\n" becomes "Access is denied"; a message of nothing but these
    // characters ends up empty and gets the fallback.
    while (!text.empty() &&
           std::string_view("\r\n. ").find(text.back()) != std::string_view::npos) {
        text.pop_back();
    }
    if (text.empty()) {
        return std::string(fallbackName) + " error " + std::to_string(code);
    }
    return text;
}

}  // namespace velnarod::platform
