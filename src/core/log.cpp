/*
 * Builds each line completely before taking the lock, then writes it to standard error and passes
 * it to the sink with the lock still held, so lines from several threads do not mix. Because the
 * mutex is not recursive, a sink must not call line or setSink itself.
 */
#include "log.h"

#include "lenient_printf.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>

namespace velnarod::log {
namespace {

std::mutex& writeMutex() {
    static std::mutex m;
    return m;
}

// Guarded by writeMutex.
std::function<void(std::string_view)>& logSink() {
    static std::function<void(std::string_view)> sink;
    return sink;
}

std::tm localTime(std::time_t when) {
    std::tm tm{};
#ifdef _WIN32
    localtime_s(&tm, &when);
#else
    localtime_r(&when, &tm);
#endif
    return tm;
}

}  // namespace

std::string timestampPrefix(std::time_t when) {
    const std::tm tm = localTime(when);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y/%m/%d %H:%M:%S ", &tm);
    return buf;
}

void line(std::string_view text) {
    std::string out = timestampPrefix(std::time(nullptr));
    out.append(text);
    if (out.empty() || out.back() != '\n') {
        out.push_back('\n');
    }
    std::lock_guard lock(writeMutex());
    std::fwrite(out.data(), 1, out.size(), stderr);
    std::fflush(stderr);
    if (const auto& sink = logSink()) {
        sink(out);
    }
}

void setSink(std::function<void(std::string_view)> sink) {
    std::lock_guard lock(writeMutex());
    logSink() = std::move(sink);
}

void fatal(std::string_view text) {
    line(text);
    std::exit(1);
}

std::string formatPrintf(std::string_view format, fmt::printf_args args) {
    std::string f(format);
    // Stopping one short of the end leaves a final lone "%" alone. Stepping over the character
    // after each "%" keeps "%%v" intact: the second "%" is skipped, so the "v" behind it is
    // ordinary text.
    for (std::size_t i = 0; i + 1 < f.size(); ++i) {
        if (f[i] == '%') {
            if (f[i + 1] == 'v') {
                f[i + 1] = 's';
            }
            ++i;  // skip the conversion character (also "%%")
        }
    }
    return formatLenient(f, args);
}

}  // namespace velnarod::log
