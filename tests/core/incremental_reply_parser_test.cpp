/*
 * Checks that parsing a reply piece by piece gives the same cells as parsing it whole, with
 * parseNotebookContent as the reference. parseInPieces drives the first three tests: it passes
 * growing prefixes to advance, drains take after each one, then calls finish with the full text
 * and drains again. The fixed replies go through every cut into two or three pieces and then byte
 * by byte, the random ones through random cuts. The last test calls the parser by hand to pin down
 * when a block comes out.
 */
#include "ai/driver.h"
#include "ai/incremental_reply_parser.h"

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using velnarod::ai::Cell;
using velnarod::ai::IncrementalReplyParser;
using velnarod::ai::parseNotebookContent;

namespace {

// The blocks of a reply fed as it grows, cut at the given offsets (ascending):
// those taken after each piece, then those of finish().
std::vector<Cell> parseInPieces(const std::string& reply, const std::vector<std::size_t>& cuts) {
    IncrementalReplyParser parser;
    std::vector<Cell> cells;
    const auto takeAll = [&] {
        // The cells are moved out of the returned batch, so the batch is spent after this loop;
        // order of arrival is kept.
        for (Cell& cell : parser.take()) {
            cells.push_back(std::move(cell));
        }
    };
    for (const std::size_t cut : cuts) {
        // The parser gets the reply from offset 0 up to the cut, not just the new bytes: cuts {3,
        // 10} pass 3 bytes, then 10.
        parser.advance(std::string_view(reply).substr(0, cut));
        takeAll();
    }
    // Passed the full text even when the last cut already reached its end. With no cuts this is
    // the only call that sees the reply.
    parser.finish(reply);
    takeAll();
    return cells;
}

// Fences split at every byte, line ends of both kinds, blocks left open, and
// each kind swallowing its own openers but not the other kind's.
const std::vector<std::string>& replies() {
    // Built once on the first call, so the returned reference stays valid for the loops in both
    // tests that use it.
    static const std::vector<std::string> all = {
        "",
        "Sure, here is your notebook.",
        "Intro\n```markdown\n# Title\n```\ntext\n```python\nx = 1\nprint(x)\n```\n"
        "```markdown\n## 结果\n```\nbye",
        "```python\n```",
        "```python\nx = 1``` trailing\n",
        "```Python\na\n```\n```py\nc\n```\n```python3\nd\n```\n```python \ne\n```\n",
        "```python\r\nx = 1\r\n```\r\n```markdown\r\n# T\r\n```",
        "```python\nx = 1\r\ny = 2\r\n```\r\n```markdown\n# T\r\n```\r\n",
        "```bash\nls\n```\n```json\n{}\n```\n```python\nok\n```\n",
        "```markdown\nnotes\n```python\ny = 2\n```\n",
        "```python\na = 1\n```python\nb = 2\n```\n",
        "```markdown\nkept\n```\n```python\nimport os\nprint(",
        "```python\ns = '```'\nprint(s)\n```\n```markdown\nafter\n```",
        "``````python\n``````markdown\n```````",
        "```markdown\n```markdown\n```python\n```python\n``` ```",
        "```python\na\n``````markdown\nb\n```\n```pyth",
        "text ``` then ```python\ncode\n``",
        "```markdown\n# Unterminated last block\nstill open",
    };
    return all;
}

TEST(IncrementalReplyParserTest, EveryCutIntoTwoOrThreePiecesGivesTheWholeReplysBlocks) {
    for (const std::string& reply : replies()) {
        const std::vector<Cell> whole = parseNotebookContent(reply);
        EXPECT_EQ(parseInPieces(reply, {}), whole) << reply;
        // Both ends are included, so a piece may be empty or the whole reply.
        for (std::size_t a = 0; a <= reply.size(); ++a) {
            EXPECT_EQ(parseInPieces(reply, {a}), whole) << reply << " cut at " << a;
            // Starting at a lets both cuts fall on the same offset, which feeds the same prefix
            // twice. A 13-byte reply gives 14 * 15 / 2 = 105 pairs.
            for (std::size_t b = a; b <= reply.size(); ++b) {
                // ASSERT stops at the first bad pair, as one fault would otherwise be reported for
                // a great many of them.
                ASSERT_EQ(parseInPieces(reply, {a, b}), whole)
                    << reply << " cut at " << a << ", " << b;
            }
        }
    }
}

TEST(IncrementalReplyParserTest, ByteByByteGivesTheWholeReplysBlocks) {
    for (const std::string& reply : replies()) {
        std::vector<std::size_t> cuts;
        // Offset 0 is a cut too, so even the empty reply gets one advance before finish.
        for (std::size_t i = 0; i <= reply.size(); ++i) {
            cuts.push_back(i);
        }
        EXPECT_EQ(parseInPieces(reply, cuts), parseNotebookContent(reply)) << reply;
    }
}

// Replies made of the pieces that matter, cut at random places.
TEST(IncrementalReplyParserTest, RandomRepliesInRandomPiecesGiveTheWholeReplysBlocks) {
    // Fences also arise from parts: "```" followed by "python\n" spells the same opener as the
    // whole token, and a lone "`" can lengthen a run.
    const std::vector<std::string> tokens = {"```",
                                             "```python\n",
                                             "```markdown\n",
                                             "python\n",
                                             "markdown\n",
                                             "\n",
                                             "\r\n",
                                             "a",
                                             "`",
                                             "中",
                                             " "};
    // A fixed seed makes a failing round come back on the next run with the same standard library.
    std::mt19937 random(20261216);
    for (int round = 0; round < 3000; ++round) {
        std::string reply;
        const int length = std::uniform_int_distribution<int>(0, 40)(random);
        for (int i = 0; i < length; ++i) {
            // The distribution includes its upper bound, hence size() - 1: indexes 0 to 10 for the
            // 11 tokens.
            reply +=
                tokens[std::uniform_int_distribution<std::size_t>(0, tokens.size() - 1)(random)];
        }
        std::vector<std::size_t> cuts;
        const int pieces = std::uniform_int_distribution<int>(0, 8)(random);
        for (int i = 0; i < pieces; ++i) {
            // For an empty reply the range is 0 to 0, which is still valid.
            cuts.push_back(std::uniform_int_distribution<std::size_t>(0, reply.size())(random));
        }
        // parseInPieces needs ascending cuts, or a later prefix would be shorter than an earlier
        // one. Equal cuts are kept.
        std::ranges::sort(cuts);
        ASSERT_EQ(parseInPieces(reply, cuts), parseNotebookContent(reply)) << reply;
    }
}

TEST(IncrementalReplyParserTest, GivesABlockAsSoonAsItIsFinalAndOnlyOnce) {
    IncrementalReplyParser parser;
    const std::string reply = "```markdown\n# A\n```\n```python\nx = 1\n```\n";
    // 12 bytes of opener and 4 of "# A\n" leave one backtick of the closing fence.
    parser.advance(std::string_view(reply).substr(0, 17));  // the fence not yet whole
    EXPECT_TRUE(parser.take().empty());
    // The markdown block with its line end takes 20 bytes and the python opener the next 10.
    parser.advance(std::string_view(reply).substr(0, 30));  // inside the python block
    // The source is split after its line end, so "# A\n" leaves an empty last line; the python
    // block below comes out with the type "code".
    EXPECT_EQ(parser.take(), (std::vector<Cell>{{"markdown", {"# A\n", ""}}}));
    EXPECT_TRUE(parser.take().empty());
    parser.advance(reply);
    EXPECT_EQ(parser.take(), (std::vector<Cell>{{"code", {"x = 1\n", ""}}}));
    // Both blocks were already taken, so finish must not hand them out again.
    parser.finish(reply);
    EXPECT_TRUE(parser.take().empty());
}

}  // namespace
