// Our JSON writer on any value: both styles read back with nlohmann/json as
// the same value, except what the writer must replace: each byte that is not
// part of valid UTF-8 becomes U+FFFD, and a number JSON cannot hold (NaN,
// infinity) becomes null.

#include "fuzz_check.h"
#include "json_writer.h"

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include <fuzzer/FuzzedDataProvider.h>

using namespace velnarod;
using json::Value;

namespace {

// Length of the well-formed UTF-8 sequence at s[i], or 0: decodes the code
// point and rejects overlong forms, surrogates and values past U+10FFFF.
std::size_t wellFormedLength(const std::string& s, std::size_t i) {
    const auto b = static_cast<unsigned char>(s[i]);
    const std::size_t len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
    if (len == 0 || b >= 0xF8 || i + len > s.size()) {
        return 0;
    }
    char32_t cp = b & (0x7F >> len);
    for (std::size_t k = 1; k < len; ++k) {
        const auto c = static_cast<unsigned char>(s[i + k]);
        if ((c & 0xC0) != 0x80) {
            return 0;
        }
        cp = (cp << 6) | (c & 0x3F);
    }
    static const char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    const bool valid = cp >= smallest[len] && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF);
    return valid ? len : 0;
}

std::string expectedText(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size();) {
        if (static_cast<unsigned char>(s[i]) < 0x80) {
            out.push_back(s[i++]);
            continue;
        }
        const std::size_t len = wellFormedLength(s, i);
        out += len == 0 ? std::string("\xEF\xBF\xBD") : s.substr(i, len);
        i += len == 0 ? 1 : len;
    }
    return out;
}

// A value built from the input, and beside it what reading it back must give.
void build(FuzzedDataProvider& in, int depth, Value& value, Value& expected) {
    const int kind = in.ConsumeIntegralInRange(0, depth > 6 ? 5 : 7);
    switch (kind) {
    case 0:
        value = expected = nullptr;
        return;
    case 1:
        value = expected = in.ConsumeBool();
        return;
    case 2:
        value = expected = in.ConsumeIntegral<std::int64_t>();
        return;
    case 3:
        value = expected = in.ConsumeIntegral<std::uint64_t>();
        return;
    case 4: {
        // From raw bits, so that NaN and the infinities come up too.
        const double d = std::bit_cast<double>(in.ConsumeIntegral<std::uint64_t>());
        value = d;
        expected = std::isfinite(d) ? Value(d) : Value(nullptr);
        return;
    }
    case 5: {
        const std::string s = in.ConsumeRandomLengthString(64);
        value = s;
        expected = expectedText(s);
        return;
    }
    default:
        break;
    }
    const bool object = kind == 6;
    value = object ? Value::object() : Value::array();
    expected = value;
    const int count = in.ConsumeIntegralInRange(0, 5);
    for (int i = 0; i < count && in.remaining_bytes() > 0; ++i) {
        Value v, e;
        const std::string key = object ? in.ConsumeRandomLengthString(16) : std::string();
        build(in, depth + 1, v, e);
        if (!object) {
            value.push_back(std::move(v));
            expected.push_back(std::move(e));
        } else if (!value.contains(key) && !expected.contains(expectedText(key))) {
            value[key] = std::move(v);
            expected[expectedText(key)] = std::move(e);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    Value value, expected;
    build(in, 0, value, expected);
    for (const json::Style style : {json::Style::Indented, json::Style::Compact}) {
        const std::string text = json::write(value, style);
        const Value back = Value::parse(text, nullptr, false);
        FUZZ_CHECK(!back.is_discarded());
        FUZZ_CHECK(back == expected);
    }
    return 0;
}
