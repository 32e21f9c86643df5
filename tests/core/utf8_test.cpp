/*
 * Checks the repair of malformed UTF-8, the test for well-formed text, and cutting by characters.
 * The first two must agree: a text is well formed exactly when the repair leaves it unchanged.
 */
#include "utf8.h"

#include <gtest/gtest.h>

namespace velnarod {
namespace {

constexpr const char* kFffd = "\xEF\xBF\xBD";

TEST(Utf8Test, EveryInvalidByteBecomesOneReplacementCharacter) {
    struct Case {
        const char* name;
        std::string in;
        std::string out;
    };
    const std::string r = kFffd;
    // Replacement goes byte by byte, not by sequence: a character cut after two of its three bytes
    // gives two marks. The NUL case states its length because a plain literal would end there.
    const std::vector<Case> cases = {
        {"ASCII", "plain", "plain"},
        {"all lengths", "\xC3\xA9\xE4\xB8\x96\xF0\x9F\x98\x80",
         "\xC3\xA9\xE4\xB8\x96\xF0\x9F\x98\x80"},
        {"lone lead byte", "a\xE4z", "a" + r + "z"},
        {"cut at the end", "a\xE4\xB8", "a" + r + r},
        {"stray continuation", "\x80\xBF", r + r},
        {"overlong", "\xC0\xAF\xE0\x80\xAF", r + r + r + r + r},
        {"surrogate", "\xED\xA0\x80", r + r + r},
        {"past U+10FFFF", "\xF4\x90\x80\x80", r + r + r + r},
        {"never valid", "\xFE\xFF", r + r},
        {"largest", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
        {"NUL kept", std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(repairUtf8(c.in), c.out);
        EXPECT_EQ(isWellFormedUtf8(c.in), c.in == c.out);
    }
}

TEST(Utf8Test, PrefixCountsCharactersNotBytes) {
    // Two characters of three bytes each are the first 6 of the 7 bytes.
    EXPECT_EQ(utf8Prefix("\xE4\xB8\x96\xE7\x95\x8C!", 2), "\xE4\xB8\x96\xE7\x95\x8C");
    EXPECT_EQ(utf8Prefix("ab", 5), "ab");
    EXPECT_EQ(utf8Prefix("", 3), "");
    EXPECT_EQ(utf8Prefix("abc", 0), "");
}

}  // namespace
}  // namespace velnarod
