#pragma once

#include <optional>
#include <string>
#include <vector>

namespace velnarod::ai {

// One block of the model's reply. Not the notebook document's cell.
struct Cell {
    std::string CellType;             // "code" or "markdown"
    std::vector<std::string> Source;  // line pieces; every piece but the last ends in "\n"

    bool operator==(const Cell&) const = default;
};

// The tokens a reply cost, as the service counted them.
struct TokenUsage {
    long long prompt = 0;
    long long answer = 0;  // reasoning included

    bool operator==(const TokenUsage&) const = default;
};

// The parsed reply: its fenced blocks, in the order they open.
struct NotebookContent {
    std::vector<Cell> Cells;
    // The reply's end is missing (token limit, a broken connection, an open
    // fence): the cells are the complete blocks before it.
    bool CutOff = false;
    // What the service said the exchange cost; nothing when it did not say.
    std::optional<TokenUsage> Usage = std::nullopt;
};

}  // namespace velnarod::ai
