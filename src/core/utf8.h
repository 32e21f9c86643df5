#pragma once

// UTF-8 text from sources we do not control. Local model servers cut a reply
// between the bytes of one character now and then; such a byte must not cost
// the user the whole reply.

#include <cstddef>
#include <string>
#include <string_view>

namespace velnarod {

// The text with every byte that does not belong to a well-formed UTF-8
// character (overlong forms, surrogates and values past U+10FFFF included)
// replaced by U+FFFD.
std::string repairUtf8(std::string_view text);

// Whether repairUtf8 would leave the text as it is.
bool isWellFormedUtf8(std::string_view text);

// Length in bytes of the well-formed character at the start of the text, or
// 0 when the text does not begin with one.
std::size_t utf8CharLength(std::string_view text);

// Whether the byte continues a character rather than starts one.
constexpr bool isUtf8ContinuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// At most the first `count` characters of well-formed UTF-8 text.
std::string_view utf8Prefix(std::string_view text, std::size_t count);

}  // namespace velnarod
