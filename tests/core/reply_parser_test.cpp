/*
 * Pins how a model's reply becomes notebook cells. parseNotebookContent takes the blocks fenced as
 * python or markdown, ends each at the next three backticks and drops the text around them. The
 * cells' sources have the form that splitAfterLineFeeds gives: pieces that keep their line feeds,
 * so that joining them gives the text back. Results are compared whole, so the order of cells and
 * pieces counts.
 */
#include "ai/driver.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

using velnarod::ai::Cell;
using velnarod::ai::parseNotebookContent;
using velnarod::ai::splitAfterLineFeeds;

namespace {

Cell code(std::vector<std::string> source) {
    return Cell{"code", std::move(source)};
}

Cell markdown(std::vector<std::string> source) {
    return Cell{"markdown", std::move(source)};
}

struct ReplyCase {
    const char* name;
    std::string reply;
    std::vector<Cell> cells;
};

// Many cells end in an empty piece because the line feed before the closing fence belongs to the
// block. The two kinds differ when left unclosed: a python opener ends a markdown block and still
// opens its own, while inside a python block it only serves as the closing fence.
const std::vector<ReplyCase>& replyCases() {
    static const std::vector<ReplyCase> cases = {
        {"no fence at all", "Sure, here is your notebook.", {}},
        {"mixed kinds keep the order in which they open",
         "Intro\n```markdown\n# Title\n```\ntext\n```python\nx = 1\nprint(x)\n```\n"
         "```markdown\n## 结果\n```\nbye",
         {markdown({"# Title\n", ""}), code({"x = 1\n", "print(x)\n", ""}),
          markdown({"## 结果\n", ""})}},
        {"empty block still gives a cell", "```python\n```", {code({""})}},
        {"closing fence need not start a line",
         "```python\nx = 1``` trailing\n",
         {code({"x = 1"})}},
        {"openers that are not exactly the word and a line feed",
         "```Python\na\n```\n```PYTHON\nb\n```\n```py\nc\n```\n```python3\nd\n```\n"
         "```python \ne\n```\n```Markdown\nf\n```\n",
         {}},
        {"CRLF line ends open nothing",
         "```python\r\nx = 1\r\n```\r\n```markdown\r\n# T\r\n```",
         {}},
        {"other languages are dropped",
         "```bash\nls\n```\n```json\n{}\n```\n```python\nok\n```\n",
         {code({"ok\n", ""})}},
        {"unclosed markdown ends at the next python opener, which is still found",
         "```markdown\nnotes\n```python\ny = 2\n```\n",
         {markdown({"notes\n", ""}), code({"y = 2\n", ""})}},
        {"unclosed python swallows the opener of the next python block",
         "```python\na = 1\n```python\nb = 2\n```\n",
         {code({"a = 1\n", ""})}},
        {"block cut off at the end of the reply is lost",
         "```markdown\nkept\n```\n```python\nimport os\nprint(",
         {markdown({"kept\n", ""})}},
        {"backticks inside code end the block there",
         "```python\ns = '```'\nprint(s)\n```\n```markdown\nafter\n```",
         {code({"s = '"}), markdown({"after\n", ""})}},
    };
    return cases;
}

TEST(ReplyParserTest, PicksFencedBlocksAsCells) {
    for (const ReplyCase& c : replyCases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parseNotebookContent(c.reply), c.cells);
    }
}

TEST(ReplyParserTest, NormalizeSourceCutsAfterEveryLineFeed) {
    // A text with n line feeds gives n + 1 pieces, so even an empty text gives one. A carriage
    // return stays with its line: two line feeds in the last case make three pieces.
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"a\nb\n", {"a\n", "b\n", ""}}, {"a\nb", {"a\n", "b"}}, {"\n", {"\n", ""}}, {"", {""}},
        {"\r\n\n", {"\r\n", "\n", ""}},
    };
    for (const auto& [text, pieces] : cases) {
        SCOPED_TRACE(testing::PrintToString(text));
        EXPECT_EQ(splitAfterLineFeeds(text), pieces);
    }
}

}  // namespace
