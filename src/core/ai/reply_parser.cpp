// Picks the fenced python and markdown blocks out of a model's reply.
//
// A block opens with three backticks, the word in lower case and a bare line
// feed, and ends at the very next three backticks wherever they stand. Each
// kind is searched on its own, left to right without overlap, so an unclosed
// block swallows the opener of the next block of its own kind but not of the
// other kind. The results are merged by the offset at which each block opens.

#include "ai/driver.h"

#include <algorithm>
#include <string_view>

namespace velnarod::ai {

namespace {

constexpr std::string_view kFence = "```";

struct match {
    std::size_t start;
    std::size_t end;
    std::string cellType;
    std::string content;
};

void findBlocks(std::string_view reply, std::string_view word, const std::string& cellType,
                std::vector<match>& out) {
    const std::string opener = std::string(kFence) + std::string(word) + "\n";
    std::size_t from = 0;
    while (true) {
        const std::size_t start = reply.find(opener, from);
        if (start == std::string_view::npos) {
            return;
        }
        const std::size_t contentStart = start + opener.size();
        const std::size_t close = reply.find(kFence, contentStart);
        if (close == std::string_view::npos) {
            // No later opener can find a fence either.
            return;
        }
        const std::size_t end = close + kFence.size();
        out.push_back(
            {start, end, cellType, std::string(reply.substr(contentStart, close - contentStart))});
        from = end;
    }
}

}  // namespace

std::vector<Cell> parseNotebookContent(const std::string& reply) {
    std::vector<match> matches;
    findBlocks(reply, "python", "code", matches);
    findBlocks(reply, "markdown", "markdown", matches);
    std::ranges::sort(matches, {}, &match::start);

    std::vector<Cell> cells;
    cells.reserve(matches.size());
    for (const match& m : matches) {
        cells.push_back(Cell{m.cellType, splitAfterLineFeeds(m.content)});
    }
    return cells;
}

std::vector<std::string> splitAfterLineFeeds(const std::string& text) {
    std::vector<std::string> pieces;
    std::size_t from = 0;
    while (true) {
        const std::size_t lf = text.find('\n', from);
        if (lf == std::string::npos) {
            pieces.push_back(text.substr(from));
            return pieces;
        }
        pieces.push_back(text.substr(from, lf + 1 - from));
        from = lf + 1;
    }
}

}  // namespace velnarod::ai
