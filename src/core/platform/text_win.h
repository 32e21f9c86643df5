#pragma once

// UTF-8 inside the program, UTF-16 at the Win32 edge.

#include <string>
#include <string_view>

namespace velnarod::platform {

std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view utf16);

// The text of a Win32 error code, without the trailing full stop and line
// break. Codes of their own module (WinHTTP's, say) are looked up in that
// module first; the fallback is "<fallbackName> error <code>".
std::string windowsErrorText(unsigned long code, const wchar_t* module = nullptr,
                             std::string_view fallbackName = "Windows");

}  // namespace velnarod::platform
