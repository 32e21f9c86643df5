#pragma once

#include "notebook/generator.h"

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace velnarod::generation {

// The longest excerpt of a cell's source that the summary shows whole.
inline constexpr std::size_t kExcerptBytes = 100;

// What the workbench shows after a generation: a count line, then per cell
// its number, its type label and the start of its source; last, for a reply
// that was cut off, a line saying that its end is missing.
std::string buildSummary(const notebook::Notebook& notebook, bool cutOff = false);

// The status text while a reply arrives ("Writing the notebook… 4 cells ·
// 6.2 KB · 23 s"): the cells so far, the size of the reply's text so far and
// the time since the request went out.
std::string writingStatus(std::size_t cells, std::size_t textBytes, std::chrono::seconds elapsed);

// The source text if it is at most kExcerptBytes long, else its first
// kExcerptBytes (never splitting a UTF-8 character) followed by "...".
std::string sourceExcerpt(const std::vector<std::string>& source);

}  // namespace velnarod::generation
