/*
 * Compares two texts line by line and renders the result as marked text. lineDiff splits both
 * sides, fills a table of common lengths from the ends backwards, then walks it from the start to
 * choose each step. diffText only formats what that walk produced.
 */
#include "check/line_diff.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

namespace velnarod::check {
namespace {

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // A final line break opens no further line: "a\nb\n" and "a\nb" both give "a" and "b", and an
    // empty text gives no lines.
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// common[i][j]: the longest common subsequence of a[i..] and b[j..].
std::vector<std::vector<std::uint32_t>> commonLengths(const std::vector<std::string>& a,
                                                      const std::vector<std::string>& b) {
    // The extra row and column stay 0 and stand for an exhausted side, so the lookups at i + 1 and
    // j + 1 need no bounds checks. Both loops run downwards because each entry depends on those
    // after it.
    std::vector<std::vector<std::uint32_t>> common(a.size() + 1,
                                                   std::vector<std::uint32_t>(b.size() + 1, 0));
    for (std::size_t i = a.size(); i-- > 0;) {
        for (std::size_t j = b.size(); j-- > 0;) {
            common[i][j] = a[i] == b[j] ? common[i + 1][j + 1] + 1
                                        : std::max(common[i + 1][j], common[i][j + 1]);
        }
    }
    return common;
}

}  // namespace

std::vector<DiffLine> lineDiff(const std::string& before, const std::string& after) {
    const std::vector<std::string> a = linesOf(before);
    const std::vector<std::string> b = linesOf(after);
    std::vector<DiffLine> lines;
    // The table grows with the product of the line counts; at the limit it has 1001 by 1001
    // entries of four bytes, about 4 MB.
    if (a.size() > kDiffLineLimit || b.size() > kDiffLineLimit) {
        for (const std::string& line : a) {
            lines.push_back({DiffLine::Kind::Removed, line});
        }
        for (const std::string& line : b) {
            lines.push_back({DiffLine::Kind::Added, line});
        }
        return lines;
    }
    const auto common = commonLengths(a, b);
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() || j < b.size()) {
        if (i < a.size() && j < b.size() && a[i] == b[j]) {
            lines.push_back({DiffLine::Kind::Same, a[i++]});
            ++j;
        } else if (i < a.size() && (j == b.size() || common[i + 1][j] >= common[i][j + 1])) {
            // On a tie the removal goes first, so a changed line shows its old form above the new
            // one: "a, b" against "a, c" gives a kept, b removed, c added.
            lines.push_back({DiffLine::Kind::Removed, a[i++]});
        } else {
            lines.push_back({DiffLine::Kind::Added, b[j++]});
        }
    }
    return lines;
}

std::string diffText(const std::vector<DiffLine>& lines) {
    std::string text;
    for (const DiffLine& line : lines) {
        // Indexed by the value of DiffLine::Kind, so the marks must stay in the order Same,
        // Removed, Added.
        constexpr std::string_view marks[] = {"  ", "- ", "+ "};
        text += marks[static_cast<int>(line.kind)];
        text += line.text + "\n";
    }
    return text;
}

}  // namespace velnarod::check
