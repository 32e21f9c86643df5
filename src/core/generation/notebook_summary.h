#pragma once

#include "notebook/generator.h"

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace velnarod::generation {

// The longest excerpt of a cell's source that the summary shows whole.
inline constexpr std::size_t kExcerptBytes = 100;

// The most cells the summary lists: a window stays quick however long a
// reply is (the notebook keeps every cell), and nobody reads further.
inline constexpr std::size_t kSummaryCells = 500;

// What the workbench shows after a generation: a count line, then per cell
// (the first kSummaryCells) its number, its type label and the start of its
// source; then how many cells are not listed, if any; last, for a reply that
// was cut off, a line saying that its end is missing.
std::string buildSummary(const notebook::Notebook& notebook, bool cutOff = false);

// The summary's parts, so that the summary of a notebook that grows grows by
// the items of its new cells: buildSummary is summaryHead, summaryItems from
// the first cell, and summaryEnd. The head is one line and an empty one.
std::string summaryHead(std::size_t cells);
// The items of the listed cells from index `from` on (none from kSummaryCells on).
std::string summaryItems(const notebook::Notebook& notebook, std::size_t from = 0);
std::string summaryEnd(std::size_t cells, bool cutOff);

// The status text while a reply arrives ("Writing the notebook… 4 cells ·
// 6.2 KB · 23 s"): the cells so far, the size of the reply's text so far and
// the time since the request went out.
std::string writingStatus(std::size_t cells, std::size_t textBytes, std::chrono::seconds elapsed);

// The status text while the model thinks before it answers ("Thinking… 42 s,
// 8.1 KB"): the time since the request went out and the size of the
// reasoning so far.
std::string thinkingStatus(std::size_t reasoningBytes, std::chrono::seconds elapsed);

// The source text if it is at most kExcerptBytes long, else its first
// kExcerptBytes (never splitting a UTF-8 character) followed by "...".
std::string sourceExcerpt(const std::vector<std::string>& source);

}  // namespace velnarod::generation
