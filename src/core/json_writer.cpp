/*
 * Serializes a JSON value by walking it recursively and appending to one output string.
 * Writer::value() picks the form by type and hands objects and arrays to container(), which calls
 * value() again for each member with the depth raised by one. One chosen array can be produced
 * element by element instead, and its text passed on in parts while the walk is still going.
 */
#include "json_writer.h"

#include "utf8.h"

#include <cmath>

#include <fmt/format.h>

namespace velnarod::json {
namespace {

void appendAscii(std::string& out, char c) {
    switch (c) {
    case '"':
        out += "\\\"";
        return;
    case '\\':
        out += "\\\\";
        return;
    case '\n':
        out += "\\n";
        return;
    case '\r':
        out += "\\r";
        return;
    case '\t':
        out += "\\t";
        return;
    case '<':
        out += "\\u003c";
        return;
    case '>':
        out += "\\u003e";
        return;
    case '&':
        out += "\\u0026";
        return;
    default:
        break;
    }
    if (static_cast<unsigned char>(c) < 0x20) {
        out += fmt::format("\\u{:04x}", static_cast<unsigned char>(c));
        return;
    }
    out.push_back(c);
}

// JSON has no NaN or infinity: they are written as null, as other writers do.
void writeNumber(std::string& out, double d) {
    out += std::isfinite(d) ? fmt::format("{}", d) : std::string("null");
}

std::string indentation(int depth) {
    return std::string(static_cast<std::size_t>(depth) * 2, ' ');
}

struct Writer {
    std::string& out;
    Style style;
    const Elements* elements;  // or null

    void value(const Value& v, int depth);
    void container(const Value& v, int depth);
    void madeElements(int depth);
    void nextMember(bool& first, int depth);
    void end(char close, int depth);
};

// Puts the comma before each member but the first, so none trails the last. Members sit one level
// deeper than their container: at depth 1 they get four blanks, and end() puts the closing bracket
// after two.
void Writer::nextMember(bool& first, int depth) {
    if (!first) {
        out.push_back(',');
    }
    first = false;
    if (style == Style::Indented) {
        out += '\n' + indentation(depth + 1);
    }
}

void Writer::end(char close, int depth) {
    if (style == Style::Indented) {
        out += '\n' + indentation(depth);
    }
    out.push_back(close);
}

void Writer::madeElements(int depth) {
    out.push_back('[');
    if (elements->count == 0) {
        out.push_back(']');
        return;
    }
    bool first = true;
    for (std::size_t i = 0; i < elements->count; ++i) {
        nextMember(first, depth);
        // The element is a temporary that lives just until this call returns, so one at a time is
        // in memory.
        value(elements->element(i), depth + 1);
        // Checked only between elements, so a part may exceed `drainAt` by up to one element's
        // text. `first` is already false by then, so the next part begins with its comma and the
        // parts join without a gap. The reserve is repeated because `drain` may have taken the
        // string's buffer with the text.
        if (elements->drain && out.size() >= elements->drainAt) {
            elements->drain(out);
            out.clear();
            out.reserve(elements->sizeHint);
        }
    }
    end(']', depth);
}

void Writer::container(const Value& v, int depth) {
    // The array is recognised by its address, not its content, so `array` must point into the very
    // value being written, not into a copy. This has to come before the empty check: the
    // placeholder is empty and would otherwise be written as "[]".
    if (elements != nullptr && &v == elements->array) {
        return madeElements(depth);
    }
    const bool object = v.is_object();
    out.push_back(object ? '{' : '[');
    if (v.empty()) {
        out.push_back(object ? '}' : ']');
        return;
    }
    bool first = true;
    for (auto it = v.begin(); it != v.end(); ++it) {
        nextMember(first, depth);
        if (object) {
            appendString(out, it.key());
            out += style == Style::Indented ? ": " : ":";
        }
        value(*it, depth + 1);
    }
    end(object ? '}' : ']', depth);
}

void Writer::value(const Value& v, int depth) {
    switch (v.type()) {
    case Value::value_t::object:
    case Value::value_t::array:
        container(v, depth);
        return;
    case Value::value_t::string:
        appendString(out, v.get_ref<const std::string&>());
        return;
    case Value::value_t::boolean:
        out += v.get<bool>() ? "true" : "false";
        return;
    case Value::value_t::number_integer:
        out += fmt::format("{}", v.get<std::int64_t>());
        return;
    case Value::value_t::number_unsigned:
        out += fmt::format("{}", v.get<std::uint64_t>());
        return;
    case Value::value_t::number_float:
        writeNumber(out, v.get<double>());
        return;
    // Null ends here, and so do binary and discarded values, which have no JSON form.
    default:
        out += "null";
        return;
    }
}

}  // namespace

void appendString(std::string& out, std::string_view text) {
    out.push_back('"');
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            appendAscii(out, text[i]);
            ++i;
            continue;
        }
        const std::size_t len = utf8CharLength(text.substr(i));
        if (len == 0) {
            out += "\\ufffd";
            ++i;
            continue;
        }
        const std::string_view seq = text.substr(i, len);
        // These are the line and paragraph separators, valid raw in JSON but line breaks to older
        // JavaScript parsers.
        if (seq == "\xE2\x80\xA8") {
            out += "\\u2028";
        } else if (seq == "\xE2\x80\xA9") {
            out += "\\u2029";
        } else {
            out += seq;
        }
        i += len;
    }
    out.push_back('"');
}

std::string write(const Value& value, Style style) {
    std::string out;
    Writer{out, style, nullptr}.value(value, 0);
    return out;
}

std::string write(const Value& value, const Elements& elements, Style style) {
    std::string out;
    out.reserve(elements.sizeHint);
    Writer{out, style, &elements}.value(value, 0);
    return out;
}

}  // namespace velnarod::json
