#pragma once

// The message catalogue: every text the interface shows, by dotted key, in
// English ("en_US") or Simplified Chinese ("zh_CN").

#include "error.h"

#include <string>
#include <string_view>

#include <fmt/printf.h>

namespace velnarod::i18n {

// Loads both compiled-in catalogues (once per process) and picks the language:
// the configured one when supported, else the system's (as normalizeLocale
// gives it: services::systemLanguage), else English.
Status Init(const std::string& configuredLanguage, const std::string& systemLanguage = {});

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

// The language lookups use now: "en_US", "zh_CN", or empty before a
// successful Init. For texts that come from elsewhere, such as the toolkit's
// own, which must follow the same choice.
std::string CurrentLanguage();

std::string determineLanguage(const std::string& configured, const std::string& systemLanguage);
std::string normalizeLocale(std::string_view locale);
bool isLanguageSupported(std::string_view language);

}  // namespace velnarod::i18n
