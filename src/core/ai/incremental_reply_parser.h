#pragma once

#include "ai/notebook_content.h"

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velnarod::ai {

// parseNotebookContent for a reply that grows: each call reads only what
// came since the last one (and the open block's text), so a whole reply
// costs one reading however it is cut.
//
// A block is given out once no block that opens earlier can still come, so
// the blocks taken while the reply grows, followed by those of finish(), are
// exactly parseNotebookContent's blocks of the whole reply, in its order.
class IncrementalReplyParser {
public:
    // The reply so far: every call's text starts with the previous call's.
    void advance(std::string_view textSoFar);
    // The reply is whole: the blocks still held are complete now.
    void finish(std::string_view text);

    // Moves out the blocks complete so far that were not taken before.
    std::vector<Cell> take();

private:
    using Found = std::pair<std::size_t, Cell>;

    // Finds the blocks of one kind, left to right without overlap.
    class Finder {
    public:
        Finder(std::string_view word, std::string cellType);
        // Finds the blocks that end within `text`, into `found` with their openers' offsets.
        void advance(std::string_view text, std::deque<Found>& found);
        // No block of this kind that is still to be found opens before this offset.
        std::size_t frontier() const { return open_ ? *open_ : scan_; }

    private:
        std::string opener_;
        std::string cellType_;
        std::size_t scan_ = 0;             // where the search for the next opener goes on
        std::optional<std::size_t> open_;  // the opener whose fence has not come yet
        std::size_t closeScan_ = 0;        // where the search for its fence goes on
    };

    void release(std::size_t before);

    Finder code_{"python", "code"};
    Finder markdown_{"markdown", "markdown"};
    // Found but held back, each with its opener's offset, in that order per kind.
    std::deque<Found> codeFound_;
    std::deque<Found> markdownFound_;
    std::vector<Cell> ready_;
};

}  // namespace velnarod::ai
