#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace velnarod::json {

using Value = nlohmann::ordered_json;

// The one writer for every JSON document we store or send. Members keep the
// order in which they were inserted.
//
// Indented: two blanks per level, one member per line, one blank after each
// colon, "{}" and "[]" for empty containers, no line break after the last
// brace. Compact: no blanks or line breaks at all.
//
// Strings: "<", ">" and "&" as \u003c \u003e \u0026, U+2028 and U+2029
// escaped, each byte that is not part of valid UTF-8 as \ufffd, control
// characters as \n \r \t (or \b \f) or \u00xx, everything else raw UTF-8.
enum class Style { Indented, Compact };

std::string write(const Value& value, Style style = Style::Indented);

// The same document, with one long array made an element at a time: `array`
// is an empty array inside `value` where element(0), element(1), ...
// element(count - 1) are written, so that only one of them is ever held whole
// (a notebook of many thousand cells).
// `sizeHint`: about how long the text (or each part that `drain` takes) will
// be. Room for that much is taken at once, so that a long text is never
// copied as it grows (which would hold one and a half times its size, or
// more, while it does).
// `drain`, when set, takes the text written so far away (leaving it empty)
// whenever it has grown to `drainAt` after an element, so that a long text
// is never held whole: what write() then returns is only its last part.
struct Elements {
    const Value* array = nullptr;
    std::size_t count = 0;
    std::function<Value(std::size_t)> element;
    std::size_t sizeHint = 0;
    std::size_t drainAt = 0;
    std::function<void(std::string& text)> drain;
};
std::string write(const Value& value, const Elements& elements, Style style = Style::Indented);

// Appends one string literal, quotes included.
void appendString(std::string& out, std::string_view text);

}  // namespace velnarod::json
