#pragma once

// A line-by-line comparison of a cell's source with a proposed one, for the
// reader to see what a change would do before it is made.

#include <string>
#include <vector>

namespace velnarod::check {

struct DiffLine {
    enum class Kind { Same, Removed, Added };
    Kind kind;
    std::string text;  // without its line end
};

// The lines of `before` and `after` in order, each marked as kept, removed or
// added: a longest common subsequence of lines. Past kDiffLineLimit lines on
// either side it gives up matching and shows all of `before` removed and all
// of `after` added, so that its cost stays small.
inline constexpr std::size_t kDiffLineLimit = 1000;
std::vector<DiffLine> lineDiff(const std::string& before, const std::string& after);

// "  kept", "- removed", "+ added", one a line.
std::string diffText(const std::vector<DiffLine>& lines);

}  // namespace velnarod::check
