/*
 * Cuts text into lines at each line feed and, in a second form, puts the line feed back on every
 * line but the last.
 */
#include "notebook/generator.h"

namespace velnarod::notebook {

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            pieces.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    if (start < text.size()) {
        pieces.push_back(text.substr(start));
    }
    return pieces;
}

// Both "a\nb\n" and "a\nb" give {"a\n", "b"}, so the result doesn't tell whether the text ended in
// a line feed.
std::vector<std::string> linesDroppingFinalLineFeed(const std::string& text) {
    std::vector<std::string> pieces = splitLines(text);
    for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
        pieces[i].push_back('\n');
    }
    return pieces;
}

}  // namespace velnarod::notebook
