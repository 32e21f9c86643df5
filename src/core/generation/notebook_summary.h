#pragma once

#include "notebook/generator.h"

#include <cstddef>
#include <string>
#include <vector>

namespace velnarod::generation {

// The longest excerpt of a cell's source that the summary shows whole.
inline constexpr std::size_t kExcerptBytes = 100;

// What the workbench shows after a generation: a count line, then per cell
// its number, its type label and the start of its source.
std::string buildSummary(const notebook::Notebook& notebook);

// The source text if it is at most kExcerptBytes long, else its first
// kExcerptBytes (never splitting a UTF-8 character) followed by "...".
std::string sourceExcerpt(const std::vector<std::string>& source);

}  // namespace velnarod::generation
