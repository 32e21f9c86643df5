/*
 * Checks two functions that work against each other: markdownPlainText strips Markdown down to its
 * words, and markdownLiteral escapes text so that Markdown shows it unchanged. The second test
 * feeds the output of one into the other.
 */
#include "markdown_text.h"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace velnarod {
namespace {

TEST(MarkdownPlainTextTest, KeepsTheWordsAndDropsTheMarks) {
    // Marks go only where they have a Markdown meaning: "#" needs a space after it, underscores
    // inside a word stay, and so does "*" between spaces. Code block content keeps its "*". Line
    // breaks and runs of blanks become one space, which joins list items into one line.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"### Task Description", "Task Description"},
        {"> Ready", "Ready"},
        {"> 就绪", "就绪"},
        {">> > nested quote", "nested quote"},
        {"# Title #", "Title"},
        {"#hashtag is not a heading", "#hashtag is not a heading"},
        {"**bold**, *italic* and __strong__", "bold, italic and strong"},
        {"~~gone~~ `code`", "gone code"},
        {"a snake_case_name stays", "a snake_case_name stays"},
        {"see [the docs](https://example.com/a_(b)) now", "see the docs now"},
        {"![a *chart*](plot.png)", "a chart"},
        {"[not a link] (x)", "[not a link] (x)"},
        {"\\*literal\\* 2 \\* 3", "*literal* 2 * 3"},
        {"- one\n- two\n1. three\n10) four", "one two three four"},
        {"Heading\n=======\n\ntext\n\n---\nmore", "Heading text more"},
        {"```python\nx = a*b\n```\nafter", "x = a*b after"},
        {"  spaced   out\r\n\tline  ", "spaced out line"},
        {"3 * 4 - 1", "3 * 4 - 1"},
        {"", ""},
    };
    for (const auto& [markdown, plain] : cases) {
        EXPECT_EQ(markdownPlainText(markdown), plain) << markdown;
    }
}

// What pip writes reads back as itself: no link, emphasis, heading, code
// block or markup comes of it.
TEST(MarkdownLiteralTest, OtherProgramsTextStaysItself) {
    // Leading blanks are dropped and line breaks become spaces, so two of the expected texts
    // differ from their input in that way.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Collecting python-docx", "Collecting python-docx"},
        {"    Downloading [x](http://evil.example/a_b) **now**",
         "Downloading [x](http://evil.example/a_b) **now**"},
        {"# 100% <b>done</b> `x` ~~y~~", "# 100% <b>done</b> `x` ~~y~~"},
        {"1. not a list\n- nor this", "1. not a list - nor this"},
        {"\\ back\\slash", "\\ back\\slash"},
    };
    for (const auto& [text, shown] : cases) {
        EXPECT_EQ(markdownPlainText(markdownLiteral(text)), shown) << text;
        // A line break left in could start a new list item or heading in the text around it.
        EXPECT_EQ(markdownLiteral(text).find('\n'), std::string::npos) << text;
    }
    EXPECT_EQ(markdownLiteral("a_b [c]"), "a\\_b \\[c\\]");
}

}  // namespace
}  // namespace velnarod
