/*
 * Works on the ASCII letters alone and ignores the locale, so the bytes of multi-byte UTF-8
 * characters pass unchanged and a converted text keeps its length.
 */
#include "ascii.h"

#include <algorithm>

namespace velnarod {
namespace {

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace

std::string asciiLower(std::string_view text) {
    std::string out(text);
    std::ranges::transform(out, out.begin(), lower);
    return out;
}

std::string asciiUpper(std::string_view text) {
    std::string out(text);
    std::ranges::transform(out, out.begin(), upper);
    return out;
}

bool asciiEqualFold(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) { return lower(x) == lower(y); });
}

bool hasAsciiControl(std::string_view text) {
    for (const char c : text) {
        // Where char is signed, a UTF-8 byte such as 0xC3 is negative and without the cast would
        // count as below 0x20.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            return true;
        }
    }
    return false;
}

}  // namespace velnarod
