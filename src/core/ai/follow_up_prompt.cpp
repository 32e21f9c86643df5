/*
 * Builds the prompt that asks for a change to an existing notebook. Each cell becomes a fenced
 * block, blocks are dropped until the rest fit the budget, and the survivors go into the
 * translated template in notebook order, with a note of how many were left out.
 */
#include "ai/follow_up_prompt.h"

#include "ai/driver.h"
#include "i18n/i18n.h"

#include <vector>

#include <fmt/format.h>

namespace velnarod::ai {

namespace {

std::string fencedCell(const notebook::Cell& cell) {
    std::string text;
    for (const std::string& line : cell.Source) {
        text += line;
    }
    // The closing fence needs a line of its own; an empty cell gets one blank line.
    if (!text.ends_with('\n')) {
        text += '\n';
    }
    return fmt::format("```{}\n{}```\n", cell.CellType == "code" ? "python" : "markdown", text);
}

// Which cells go in: all that fit the budget, dropping markdown before code
// and the oldest of each first.
std::vector<bool> cellsToKeep(const std::vector<std::string>& blocks,
                              std::span<const notebook::Cell> cells, std::size_t budget) {
    // keep, blocks and cells share one index, so they must have the same length and order.
    std::vector<bool> keep(blocks.size(), true);
    std::size_t total = 0;
    for (const std::string& block : blocks) {
        total += block.size();
    }
    // With markdown of 40 bytes, code of 50, markdown of 30 and a budget of 90, the total of 120
    // falls to 80 once the first cell goes, and dropping stops. The budget covers the fenced
    // blocks alone, not the task, the instruction or the template.
    for (const bool markdownPass : {true, false}) {
        for (std::size_t i = 0; i < blocks.size() && total > budget; ++i) {
            if (keep[i] && (cells[i].CellType != "code") == markdownPass) {
                keep[i] = false;
                total -= blocks[i].size();
            }
        }
    }
    return keep;
}

}  // namespace

std::string buildFollowUpPrompt(std::span<const notebook::Cell> cells,
                                const FollowUpRequest& request, std::size_t budget) {
    std::vector<std::string> blocks;
    for (const notebook::Cell& cell : cells) {
        blocks.push_back(fencedCell(cell));
    }
    const std::vector<bool> keep = cellsToKeep(blocks, cells, budget);
    std::string notebook;
    std::size_t left = 0;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        if (keep[i]) {
            notebook += blocks[i] + "\n";
        } else {
            ++left;
        }
    }
    if (left > 0) {
        notebook += i18n::Tf("prompt.followUpCellsLeftOut", static_cast<int>(left)) + "\n\n";
    }
    return i18n::Tf("prompt.followUp", request.task, notebook, request.instruction,
                    std::string(promptLanguageName(request.language)));
}

}  // namespace velnarod::ai
