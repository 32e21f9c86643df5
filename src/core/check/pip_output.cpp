/*
 * Reads pip's output line by line and condenses it into a short failure text. add sets lasting
 * flags for known causes and keeps a few lines; errorLines chooses which of those to show,
 * adviceKey turns the flags into one message key, and failureText joins both. Lines must be added
 * in the order pip wrote them, since the first errors and the last lines are what is kept.
 */
#include "check/pip_output.h"

#include "ascii.h"
#include "i18n/i18n.h"
#include "utf8.h"

#include <algorithm>
#include <array>

namespace velnarod::check {
namespace {

constexpr std::size_t kKeptLines = 4;
constexpr std::size_t kLineLength = 300;

// What pip (and the urllib3 below it) writes when the index cannot be reached.
constexpr std::array<std::string_view, 11> kNetworkSigns = {
    "NewConnectionError",
    "Failed to establish a new connection",
    "Temporary failure in name resolution",
    "Name or service not known",
    "getaddrinfo failed",
    "ConnectTimeoutError",
    "ReadTimeoutError",
    "ProxyError",
    "SSLError",
    "Could not fetch URL",
    "Network is unreachable",
};

bool contains(std::string_view line, std::string_view part) {
    return line.find(part) != std::string_view::npos;
}

std::string_view trimmed(std::string_view line) {
    const auto first = line.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) {
        return {};
    }
    // A character outside the blanks was found above, so the search from the end finds one too.
    // Stripping "\r" removes what Windows line ends leave behind.
    return line.substr(first, line.find_last_not_of(" \t\r") - first + 1);
}

// At most kLineLength characters.
std::string cut(std::string_view line) {
    const std::string_view kept = utf8Prefix(line, kLineLength);
    // The dots come on top of the kept characters, and only when something was cut.
    return kept.size() == line.size() ? std::string(line) : std::string(kept) + "...";
}

}  // namespace

void PipOutput::add(std::string_view raw) {
    const std::string_view line = trimmed(raw);
    if (line.empty()) {
        return;
    }
    // The signs are looked for in the whole line, before it is shortened, so one beyond the cut
    // still counts. Once set, a flag stays set for the rest of the output.
    unreachable_ = unreachable_ || std::ranges::any_of(kNetworkSigns, [line](std::string_view s) {
                       return contains(line, s);
                   });
    noSuchPackage_ = noSuchPackage_ || contains(line, "No matching distribution found");
    refused_ = refused_ || contains(line, "externally-managed-environment");
    // A line shorter than six characters gives a shorter piece, which simply does not match.
    const bool error = asciiEqualFold(line.substr(0, 6), "error:");
    // The errors fill up and then stop, keeping the first four, while the tail below drops its
    // oldest line and ends with the last four. An error line goes into both.
    if (error && errors_.size() < kKeptLines) {
        errors_.push_back(cut(line));
    }
    tail_.push_back(cut(line));
    if (tail_.size() > kKeptLines) {
        tail_.pop_front();
    }
}

std::vector<std::string> PipOutput::errorLines() const {
    if (!errors_.empty()) {
        return errors_;
    }
    // Without a marked error, the last lines of the output stand in for it.
    return {tail_.begin(), tail_.end()};
}

std::optional<std::string> PipOutput::adviceKey() const {
    // A network failure also ends in "no matching distribution": it comes first.
    if (refused_) {
        return "advice.pipRefused";
    }
    if (unreachable_) {
        return "advice.pipUnreachable";
    }
    if (noSuchPackage_) {
        return "advice.pipNoSuchPackage";
    }
    return std::nullopt;
}

std::string PipOutput::failureText() const {
    std::string text;
    for (const std::string& line : errorLines()) {
        text += line + "\n";
    }
    if (const auto key = adviceKey()) {
        text += i18n::T(*key) + "\n";
    }
    // With no lines and no advice the text is empty, and pop_back must not be called on an empty
    // string; otherwise it removes the final line break.
    if (!text.empty()) {
        text.pop_back();
    }
    return text;
}

}  // namespace velnarod::check
