#pragma once

#include "error.h"

#include <string>

namespace velnarod::services {

// The user's locale name ("zh-CN", "en_US.UTF-8", ...). Windows asks
// GetUserDefaultLocaleName, then GetSystemDefaultLocaleName; elsewhere the
// first non-empty of LC_ALL, LC_MESSAGES and LANG, without codeset and
// modifier. "C" and "POSIX" count as no locale.
Result<std::string> userLocaleName();

// The catalogue language the locale names ("zh_CN", "en_US"), or empty for
// an unknown or unreadable locale.
std::string systemLanguage();

}  // namespace velnarod::services
