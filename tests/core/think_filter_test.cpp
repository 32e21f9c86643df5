/*
 * Checks how a streamed reply is split into reasoning, found in a think block at its start, and
 * answer. ThinkFilter carries state from piece to piece: feed returns what is settled so far, and
 * finish gives up what was still held back. The helper run joins both streams, so the table can
 * state whole texts however the reply was cut.
 */
#include "ai/think_filter.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace velnarod::ai {
namespace {

struct Outcome {
    std::string reasoning;
    std::string answer;
};

Outcome run(const std::vector<std::string>& pieces) {
    ThinkFilter filter;
    Outcome out;
    for (const std::string& piece : pieces) {
        auto split = filter.feed(piece);
        out.reasoning += split.reasoning;
        out.answer += split.answer;
    }
    // Needed for a reply that ends in the middle of a possible tag: only now is it certain that
    // "<thi" is answer.
    auto rest = filter.finish();
    out.reasoning += rest.reasoning;
    out.answer += rest.answer;
    return out;
}

struct Case {
    const char* name;
    std::string reply;
    std::string reasoning;
    std::string answer;
};

// Blanks before a leading block and line feeds right after it belong to neither part, whereas text
// inside it keeps its last line feed. Fences in the reasoning stay there.
const std::vector<Case> kCases = {
    {"no think block", "```python\nx = 1\n```\n", "", "```python\nx = 1\n```\n"},
    {"leading block", "<think>draft:\n```python\nbad()\n```\n</think>\n\n```python\ngood()\n```",
     "draft:\n```python\nbad()\n```\n", "```python\ngood()\n```"},
    {"blanks before the block", " \n<think>hm</think>answer", "hm", "answer"},
    {"block later in the answer is answer", "text <think>x</think>", "", "text <think>x</think>"},
    {"never closed: all reasoning", "<think>still thinking ```python\nx\n```",
     "still thinking ```python\nx\n```", ""},
    {"only the open tag's beginning", "<thi", "", "<thi"},
    {"close tag's beginning inside thoughts", "<think>a </thin b</think>c", "a </thin b", "c"},
    {"empty", "", "", ""},
};

// The outcome must not depend on where the service cut its pieces.
TEST(ThinkFilterTest, SplitsAlikeWhereverThePiecesAreCut) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const Outcome whole = run({c.reply});
        EXPECT_EQ(whole.reasoning, c.reasoning);
        EXPECT_EQ(whole.answer, c.answer);
        std::vector<std::string> bytes;
        for (char ch : c.reply) {
            bytes.emplace_back(1, ch);
        }
        const Outcome byByte = run(bytes);
        EXPECT_EQ(byByte.reasoning, c.reasoning);
        EXPECT_EQ(byByte.answer, c.answer);
        // Both ends are included, so an empty first or last piece is fed as well.
        for (std::size_t cut = 0; cut <= c.reply.size(); ++cut) {
            const Outcome two = run({c.reply.substr(0, cut), c.reply.substr(cut)});
            EXPECT_EQ(two.reasoning, c.reasoning) << "cut at " << cut;
            EXPECT_EQ(two.answer, c.answer) << "cut at " << cut;
        }
    }
}

TEST(ThinkFilterTest, TellsWhileInsideTheBlock) {
    ThinkFilter filter;
    EXPECT_FALSE(filter.thinking());
    filter.feed("<think>planning");
    EXPECT_TRUE(filter.thinking());
    // The closing tag ends the state at once, even with answer text in the same piece.
    filter.feed("</think>```python\n");
    EXPECT_FALSE(filter.thinking());
}

}  // namespace
}  // namespace velnarod::ai
