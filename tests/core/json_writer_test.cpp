/*
 * Pins the exact text the JSON writer produces: string escapes, layout in both styles, arrays
 * generated on demand, and numbers that JSON has no form for. Escapes are a table run through
 * appendString; the other tests build a json::Value and compare what json::write returns. For
 * arrays made on demand, the same document is written once with its array filled and once with a
 * json::Elements supplying items by index, so the plain path serves as the reference.
 */
#include "json_writer.h"

#include <limits>
#include <vector>

#include <gtest/gtest.h>

using namespace velnarod;

struct EscapeCase {
    std::string input;
    std::string expected;
};

// GoogleTest finds this by argument lookup, so it must stay in the namespace of EscapeCase. It
// names a failing case by its escaped form, as the input may hold control or invalid bytes.
void PrintTo(const EscapeCase& c, std::ostream* os) {
    *os << c.expected;
}

class JsonStringEscapeTest : public testing::TestWithParam<EscapeCase> {};

TEST_P(JsonStringEscapeTest, EscapesLikeTheStoredFiles) {
    std::string out;
    // The surrounding quotes are part of what gets appended.
    json::appendString(out, GetParam().input);
    EXPECT_EQ(out, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JsonStringEscapeTest,
    testing::Values(
        EscapeCase{"plain", R"("plain")"}, EscapeCase{"a<b>&c", R"("a\u003cb\u003e\u0026c")"},
        EscapeCase{"quote\" back\\slash", R"("quote\" back\\slash")"},
        EscapeCase{"line\nfeed\r\ttab", R"("line\nfeed\r\ttab")"},
        EscapeCase{std::string("nul\0bell\x07\x1f", 10), R"("nul\u0000bell\u0007\u001f")"},
        EscapeCase{"\b\f", R"("\u0008\u000c")"}, EscapeCase{"\x7f", "\"\x7f\""},
        EscapeCase{"sep\u2028para\u2029", R"("sep\u2028para\u2029")"},
        EscapeCase{"中文 é 😀", "\"中文 é 😀\""}, EscapeCase{"bad\xff byte", R"("bad\ufffd byte")"},
        EscapeCase{"cut \xe4\xb8", R"("cut \ufffd\ufffd")"},
        EscapeCase{"overlong \xc0\xaf", R"("overlong \ufffd\ufffd")"},
        EscapeCase{"surrogate \xed\xa0\x80", R"("surrogate \ufffd\ufffd\ufffd")"},
        EscapeCase{"slash /", R"("slash /")"}));

TEST(JsonWriterTest, IndentedLayoutKeepsInsertionOrder) {
    json::Value doc = json::Value::object();
    doc["zeta"] = 1;
    doc["alpha"] = json::Value::object();
    doc["list"] = {true, nullptr, "x", -3};
    doc["empty_list"] = json::Value::array();
    // A braced list made up of pairs that start with a string becomes an object; the mixed list
    // above becomes an array.
    doc["nested"] = {{"b", 0.7}, {"a", json::Value::object()}};

    // Empty containers stay on one line, and no line end follows the last brace.
    EXPECT_EQ(json::write(doc), "{\n"
                                "  \"zeta\": 1,\n"
                                "  \"alpha\": {},\n"
                                "  \"list\": [\n"
                                "    true,\n"
                                "    null,\n"
                                "    \"x\",\n"
                                "    -3\n"
                                "  ],\n"
                                "  \"empty_list\": [],\n"
                                "  \"nested\": {\n"
                                "    \"b\": 0.7,\n"
                                "    \"a\": {}\n"
                                "  }\n"
                                "}");
    EXPECT_EQ(
        json::write(doc, json::Style::Compact),
        R"({"zeta":1,"alpha":{},"list":[true,null,"x",-3],"empty_list":[],"nested":{"b":0.7,"a":{}}})");
}

// Elements made one at a time come out exactly as the same array held whole,
// at any depth, in both styles, and when there are none.
TEST(JsonWriterTest, ElementsMadeOneAtATimeWriteAsTheWholeArray) {
    const std::vector<json::Value> items{json::Value{{"n", 1}, {"tags", {"a"}}}, json::Value(2),
                                         json::Value::array(), json::Value("x")};
    // None, one without a separator, and all four items. A larger count would make items.at throw.
    for (const std::size_t count : {0u, 1u, 4u}) {
        for (const json::Style style : {json::Style::Indented, json::Style::Compact}) {
            json::Value whole = {{"head", true}, {"inner", {{"list", json::Value::array()}}}};
            // Copied before the loop fills whole, so the list in made stays empty.
            json::Value made = whole;
            for (std::size_t i = 0; i < count; ++i) {
                whole["inner"]["list"].push_back(items[i]);
            }
            json::Elements elements;
            // Points into made, so made must outlive the writes and its list must not be moved or
            // replaced before them.
            elements.array = &made["inner"]["list"];
            elements.count = count;
            elements.element = [&](std::size_t i) {
                return items.at(i);
            };
            EXPECT_EQ(json::write(made, elements, style), json::write(whole, style))
                << count << " elements";
            // Taken away in parts as it grows, it is still the same text.
            std::string parts;
            json::Elements drained = elements;
            // Small enough that even these short texts pass the limit.
            drained.drainAt = 8;
            // The text is copied but not cleared here, so the comparison holds only if the writer
            // empties its buffer after each call.
            drained.drain = [&](std::string& text) {
                parts += text;
            };
            // The drain calls add to parts while write runs; the returned remainder is appended
            // after them, which keeps the order.
            parts += json::write(made, drained, style);
            EXPECT_EQ(parts, json::write(whole, style)) << count << " elements, in parts";
        }
    }
}

// JSON has no NaN or infinity; "nan" or "inf" in a file would make it unreadable.
TEST(JsonWriterTest, NumbersJsonCannotHoldAreWrittenAsNull) {
    const json::Value doc = {std::numeric_limits<double>::quiet_NaN(),
                             std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(), 1e308, -0.5};
    const std::string text = json::write(doc, json::Style::Compact);
    EXPECT_EQ(text, "[null,null,null,1e+308,-0.5]");
    // With exceptions turned off, a parse failure shows up as a discarded value instead of a
    // throw.
    EXPECT_FALSE(json::Value::parse(text, nullptr, false).is_discarded());
}
