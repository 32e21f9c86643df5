#pragma once

// UTF-8 inside the program, UTF-16 at the Win32 edge.

#include <string>
#include <string_view>

namespace velnarod::platform {

std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view utf16);

// The text of a Win32 error code.
std::string windowsErrorText(unsigned long code);

} // namespace velnarod::platform
