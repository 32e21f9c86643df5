/*
 * Turns a failed request's error chain into one line of advice. adviceFor() settles cancellation
 * and timeouts for the error as a whole, then walks from the outermost link to its causes until
 * one yields advice; adviceText() renders the result from the catalogue. The parser for waits
 * worded in a service's message also serves the retry decision in ChatExchange.
 */
#include "ai/error_advice.h"

#include "ai/chat_request.h"
#include "ascii.h"
#include "i18n/i18n.h"

#include <charconv>
#include <cmath>

namespace velnarod::ai {

namespace {

// The order matters: parameter trouble is tested before the 429 cases, and an exhausted quota
// before the plain rate limit, since waiting does not help an empty account.
std::optional<Advice> statusAdvice(const Error& link) {
    const ErrorDetails& details = link.details();
    const int status = details.httpStatus;
    if (status == 401 || status == 403) {
        return Advice{"advice.checkApiKey", std::nullopt};
    }
    if (status == 404) {
        return Advice{"advice.checkApiBase", std::nullopt};
    }
    if (wrongParameters(details)) {
        return Advice{"advice.wrongParameters", std::nullopt};
    }
    if (status == 429 && outOfQuota(details)) {
        return Advice{"advice.noBalance", std::nullopt};
    }
    if (status == 429) {
        auto wait = details.retryAfterSeconds;
        if (!wait) {
            wait = waitFromMessage(details.serviceMessage);
        }
        // The key and the seconds go together: the first key is used only with a known wait, which
        // adviceText() passes to it.
        return Advice{wait ? "advice.rateLimited" : "advice.rateLimitedLater", wait};
    }
    if (status >= 500 && status <= 599) {
        return Advice{"advice.serverError", std::nullopt};
    }
    return std::nullopt;
}

std::optional<Advice> linkAdvice(const Error& link) {
    switch (link.kind()) {
    case ErrorKind::Unreachable:
    case ErrorKind::Tls:
        return Advice{"advice.unreachable", std::nullopt};
    case ErrorKind::Redirected:
        return Advice{"advice.redirected", std::nullopt, link.details().location};
    case ErrorKind::HttpStatus:
        return statusAdvice(link);
    case ErrorKind::ThoughtOnly:
        return Advice{"advice.thoughtOnly", std::nullopt};
    // No advice from this link lets adviceFor() go on to its cause.
    default:
        return std::nullopt;
    }
}

// A number followed by a unit; the rest of the text is left in `text`.
std::optional<double> takeAmount(std::string_view& text) {
    std::size_t n = 0;
    while (n < text.size() && ((text[n] >= '0' && text[n] <= '9') || text[n] == '.')) {
        ++n;
    }
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + n, value);
    // The number must use up the whole run of digits and dots: "1.2.3" parses as 1.2, stops early
    // and is refused.
    if (n == 0 || ec != std::errc() || end != text.data() + n) {
        return std::nullopt;
    }
    text.remove_prefix(n);
    while (text.starts_with(' ')) {
        text.remove_prefix(1);
    }
    // Milliseconds must be tested before the bare "m", or "250ms" would be read as 250 minutes
    // instead of 0.25 s.
    if (text.starts_with("ms") || text.starts_with("millisecond")) {
        return value / 1000;
    }
    // Minutes may be followed by a second amount, read by recursion: "1m30s" gives 1 * 60 + 30 =
    // 90. In "2 minutes" the leftover "utes" holds no number, adds 0 and gives 120.
    if (text.starts_with("m")) {
        text.remove_prefix(text.starts_with("min") ? 3 : 1);
        const auto seconds = takeAmount(text);
        return value * 60 + seconds.value_or(0);
    }
    if (text.starts_with("s")) {
        return value;
    }
    return std::nullopt;
}

}  // namespace

std::optional<int> waitFromMessage(std::string_view message) {
    const std::string lower = asciiLower(message);
    constexpr std::string_view phrase = "try again in ";
    const auto at = lower.find(phrase);
    if (at == std::string::npos) {
        return std::nullopt;
    }
    // A view into the local lower-case copy, so it must not outlive this function.
    std::string_view rest = std::string_view(lower).substr(at + phrase.size());
    const auto seconds = takeAmount(rest);
    // The upper bound also keeps the value well inside the range of int for the cast below.
    if (!seconds || *seconds < 0 || *seconds > 86400) {
        return std::nullopt;
    }
    // Rounding up avoids coming back early: 1.5 gives 2, 0.25 gives 1, and 0 is raised to 1.
    return std::max(1, static_cast<int>(std::ceil(*seconds)));
}

std::optional<Advice> adviceFor(const Error& error) {
    // Cancellation and timeouts are settled before the walk, so they outrank advice that a single
    // link would give.
    if (error.has(ErrorKind::Cancelled)) {
        return std::nullopt;
    }
    if (error.has(ErrorKind::TimedOut) || error.has(ErrorKind::Silence)) {
        return Advice{"advice.timeout", std::nullopt};
    }
    for (const Error* link = &error; link != nullptr; link = link->cause()) {
        if (auto advice = linkAdvice(*link)) {
            return advice;
        }
    }
    return std::nullopt;
}

std::string adviceText(const Error& error) {
    const auto advice = adviceFor(error);
    if (!advice) {
        return {};
    }
    if (advice->seconds) {
        return i18n::Tf(advice->key, *advice->seconds);
    }
    return advice->location ? i18n::Tf(advice->key, *advice->location) : i18n::T(advice->key);
}

}  // namespace velnarod::ai
