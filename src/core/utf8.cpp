#include "utf8.h"

namespace velnarod {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

bool continuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// How many bytes at the start of the text are well-formed characters.
std::size_t wellFormedPrefix(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size()) {
        if (static_cast<unsigned char>(text[at]) < 0x80) {
            ++at;  // most of a reply: no need to look closer
            continue;
        }
        const std::size_t n = utf8CharLength(text.substr(at));
        if (n == 0) {
            break;
        }
        at += n;
    }
    return at;
}

}  // namespace

std::size_t utf8CharLength(std::string_view text) {
    if (text.empty()) {
        return 0;
    }
    const auto lead = static_cast<unsigned char>(text[0]);
    if (lead < 0x80) {
        return 1;
    }
    // The allowed range of the second byte rules out overlong forms,
    // surrogates and values past U+10FFFF.
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (text.size() < length) {
        return 0;
    }
    const auto second = static_cast<unsigned char>(text[1]);
    if (second < low || second > high) {
        return 0;
    }
    for (std::size_t i = 2; i < length; ++i) {
        if (!continuation(static_cast<unsigned char>(text[i]))) {
            return 0;
        }
    }
    return length;
}

// Well-formed stretches are copied whole: copied a character at a time, they
// were a seventh of the interface thread's work on a long streamed reply.
std::string repairUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        const std::size_t good = wellFormedPrefix(text);
        out.append(text.substr(0, good));
        text.remove_prefix(good);
        if (!text.empty()) {
            out += kReplacement;
            text.remove_prefix(1);
        }
    }
    return out;
}

bool isWellFormedUtf8(std::string_view text) {
    return wellFormedPrefix(text) == text.size();
}

std::string_view utf8Prefix(std::string_view text, std::size_t count) {
    std::size_t at = 0;
    for (std::size_t i = 0; i < count && at < text.size(); ++i) {
        const std::size_t n = utf8CharLength(text.substr(at));
        at += n == 0 ? 1 : n;
    }
    return text.substr(0, at);
}

}  // namespace velnarod
