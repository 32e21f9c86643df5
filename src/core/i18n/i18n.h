#pragma once

// The message catalogue: every text the interface shows, by dotted key, in
// English ("en_US") or Simplified Chinese ("zh_CN").

#include "error.h"

#include <string>
#include <string_view>

#include <fmt/printf.h>

namespace velnarod::i18n {

// Loads both compiled-in catalogues (once per process) and picks the language:
// the configured one when supported, else the system's, else English.
Status Init(const std::string& configuredLanguage);

// The text in the current language, else in English, else the key itself.
std::string T(std::string_view key);

// T(key) formatted printf-style. Never throws: a missing or surplus argument
// still gives a sensible text.
std::string vTf(std::string_view key, fmt::printf_args args);

template <typename... Args>
std::string Tf(std::string_view key, const Args&... args) {
    return vTf(key, fmt::make_printf_args(args...));
}

// Switches later lookups to a supported language ("language %s is not supported").
Status SetLanguage(const std::string& language);

std::string determineLanguage(const std::string& configured);
std::string detectSystemLanguage();
std::string normalizeLocale(std::string_view locale);
bool isLanguageSupported(std::string_view language);

}  // namespace velnarod::i18n
