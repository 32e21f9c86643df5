#pragma once

#include <ctime>
#include <functional>
#include <string>
#include <string_view>

#include <fmt/format.h>
#include <fmt/printf.h>

namespace velnarod::log {

// The process-wide diagnostic log on standard error. Each line starts with the
// local time as "2026/12/15 14:07:09 ".

// Writes one line (the prefix and the line break are added).
void line(std::string_view text);

// From now on every whole line (prefix and line break included) also goes to
// `sink` (services::setLogFile gives it a file); an empty one stops that.
// Standard error gets every line either way. The sink is called under the
// log's lock, one line at a time.
void setSink(std::function<void(std::string_view)> sink);

// Writes one line, then ends the process with status 1.
[[noreturn]] void fatal(std::string_view text);

// printf-style; "%v" is accepted as a synonym of "%s". Never throws: a
// missing or surplus argument still gives a sensible line.
std::string formatPrintf(std::string_view format, fmt::printf_args args);

template <typename... Args>
void printf(std::string_view format, const Args&... args) {
    line(formatPrintf(format, fmt::make_printf_args(args...)));
}

template <typename... Args>
[[noreturn]] void fatalf(std::string_view format, const Args&... args) {
    fatal(formatPrintf(format, fmt::make_printf_args(args...)));
}

// Joins the operands with single blanks.
template <typename... Args>
void println(const Args&... args) {
    std::string text;
    ((text += (text.empty() ? "" : " ") + fmt::format("{}", args)), ...);
    line(text);
}

// The prefix for a given moment; exposed for tests.
std::string timestampPrefix(std::time_t when);

}  // namespace velnarod::log
