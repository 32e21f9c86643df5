#pragma once

// The prompt that asks the model to change a notebook it wrote: the task the
// project started with, the notebook's cells as they are now, and what the
// student wants changed; the answer is the whole revised notebook in the same
// fenced format as a generation's.

#include "notebook/generator.h"

#include <cstddef>
#include <span>
#include <string>

namespace velnarod::ai {

// Bytes of cell text the prompt carries at most. Over it, markdown cells go
// first, oldest first, then code cells, oldest first; the prompt says how many
// were left out.
inline constexpr std::size_t kFollowUpCellBudget = 48 * 1024;

struct FollowUpRequest {
    std::string task;         // the task the project was generated from
    std::string instruction;  // what to change
    std::string language;     // the interface language: the prompt's and the comments'
};

std::string buildFollowUpPrompt(std::span<const notebook::Cell> cells,
                                const FollowUpRequest& request,
                                std::size_t budget = kFollowUpCellBudget);

}  // namespace velnarod::ai
