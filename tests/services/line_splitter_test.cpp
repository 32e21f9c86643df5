// Cutting a child's output into lines.

#include "line_splitter.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

using velnarod::services::LineSplitter;

namespace {

std::vector<std::string> linesOf(std::size_t limit, const std::vector<std::string>& chunks) {
    std::vector<std::string> lines;
    const auto collect = [&](std::string_view line) {
        lines.emplace_back(line);
    };
    LineSplitter splitter(limit);
    for (const std::string& chunk : chunks) {
        splitter.feed(chunk, collect);
    }
    splitter.finish(collect);
    return lines;
}

}  // namespace

TEST(LineSplitterTest, CutsAtLineFeedsAcrossChunks) {
    const std::vector<std::string> expected = {"one", "two", "", "three", "last"};
    EXPECT_EQ(linesOf(8, {"one\r\ntw", "o\n\nthree", "", "\nlast"}), expected);
}

// A line past the limit keeps its front, on a whole character, and the rest
// of it is skipped however it arrives; the next line is whole again.
TEST(LineSplitterTest, LongLinesAreCutToTheLimit) {
    struct Case {
        const char* name;
        std::size_t limit;
        std::vector<std::string> chunks;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        {"in one chunk", 8, {"three-and-more-than-eight\nnext\n"}, {"three-an", "next"}},
        {"over chunks", 8, {"three", "-and-more", "-than-eight", "\nnext"}, {"three-an", "next"}},
        {"without an end", 8, {"three-and-more", "-than-eight"}, {"three-an"}},
        {"exactly the limit", 8, {"12345678\r\n", "123456789\n"}, {"12345678", "12345678"}},
        {"on a whole character", 8, {"abcdefg\xc3\xa9\n"}, {"abcdefg"}},
        {"keeps a whole one", 9, {"abcdef\xc3\xa9\xe2\x82\xac", "\n"}, {"abcdef\xc3\xa9"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(linesOf(c.limit, c.chunks), c.lines) << c.name;
    }
}

// 100 MiB without a line feed come out as one line of the limit.
TEST(LineSplitterTest, AnEndlessLineComesOutOnceCut) {
    std::vector<std::size_t> sizes;
    const auto collect = [&](std::string_view line) {
        sizes.push_back(line.size());
    };
    LineSplitter splitter(4096);
    const std::string chunk(1 << 20, 'x');
    for (int i = 0; i < 100; ++i) {
        splitter.feed(chunk, collect);
    }
    splitter.finish(collect);
    EXPECT_EQ(sizes, std::vector<std::size_t>{4096});
}
