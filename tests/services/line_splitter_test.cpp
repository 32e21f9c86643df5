// Cutting a child's output into lines.

#include "line_splitter.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

using velnarod::services::LineSplitter;

TEST(LineSplitterTest, CutsAtLineFeedsAcrossChunks) {
    std::vector<std::string> lines;
    const auto collect = [&](std::string_view line) {
        lines.emplace_back(line);
    };
    LineSplitter splitter(8);
    for (const char* chunk : {"one\r\ntw", "o\n\nthree", "", "-and-more-than-eight", "\nlast"}) {
        splitter.feed(chunk, collect);
    }
    splitter.finish(collect);
    const std::vector<std::string> expected = {"one",      "two",      "",  "three-an",
                                               "d-more-t", "han-eigh", "t", "last"};
    EXPECT_EQ(lines, expected);
}
