#pragma once

#include <string>
#include <vector>

namespace velnarod::ai {

// One block of the model's reply. Not the notebook document's cell.
struct Cell {
    std::string CellType;             // "code" or "markdown"
    std::vector<std::string> Source;  // line pieces; every piece but the last ends in "\n"

    bool operator==(const Cell&) const = default;
};

// The parsed reply: its fenced blocks, in the order they open.
struct NotebookContent {
    std::vector<Cell> Cells;
};

}  // namespace velnarod::ai
