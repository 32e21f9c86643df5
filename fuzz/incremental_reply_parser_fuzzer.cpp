// The reply parser fed as a reply grows, cut wherever the input says: the
// blocks taken on the way and at the end are those of the whole reply.

#include "ai/driver.h"
#include "ai/incremental_reply_parser.h"
#include "fuzz_check.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using namespace velnarod;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The first bytes are the lengths of the pieces, up to the first zero;
    // the rest is the reply.
    std::size_t at = 0;
    std::vector<std::size_t> pieces;
    while (at < size && data[at] != 0 && pieces.size() < 64) {
        pieces.push_back(data[at++]);
    }
    const std::string reply(reinterpret_cast<const char*>(data) + std::min(at + 1, size),
                            size - std::min(at + 1, size));
    ai::IncrementalReplyParser parser;
    std::vector<ai::Cell> cells;
    std::size_t fed = 0;
    for (const std::size_t piece : pieces) {
        fed = std::min(reply.size(), fed + piece);
        parser.advance(std::string_view(reply).substr(0, fed));
        for (ai::Cell& cell : parser.take()) {
            cells.push_back(std::move(cell));
        }
    }
    parser.finish(reply);
    for (ai::Cell& cell : parser.take()) {
        cells.push_back(std::move(cell));
    }
    FUZZ_CHECK(cells == ai::parseNotebookContent(reply));
    return 0;
}
