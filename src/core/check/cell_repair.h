#pragma once

// Asks the model for a new version of one failing cell.

#include "ai/driver.h"
#include "check/cell_result.h"
#include "config/config.h"
#include "error.h"
#include "notebook/generator.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace velnarod::check {

// Bytes of each part of the repair prompt: a notebook with enormous cells or
// errors still makes a request of a bounded size.
inline constexpr std::size_t kRepairCellLimit = 8 * 1024;      // the failing cell
inline constexpr std::size_t kRepairErrorLimit = 8 * 1024;     // its error and trace
inline constexpr std::size_t kRepairContextLimit = 32 * 1024;  // the earlier cells

struct RepairRequest {
    std::string provider;             // the current provider's key
    config::ProviderConfig settings;  // a copy, taken on the interface thread
    notebook::Notebook notebook;      // a copy of the notebook as it was checked
    CellResult failure;               // the failing cell's result (its index, its error)
    std::string language;             // the interface language, for the comments
};

// The prompt: the sources of the code cells before the failing one (the
// nearest first to go in, cut to fit kRepairContextLimit), the failing cell's
// source (its front, kRepairCellLimit), its error (the name and value from
// the front, the trace from its end, kRepairErrorLimit in all), and the
// request for exactly one fenced python block. Every cut is said in the
// prompt.
std::string buildRepairPrompt(const RepairRequest& request);

// The one chat-completion exchange of the repair, with the provider's
// settings, or the refusal of those settings.
Result<ai::ChatExchange> repairExchange(const RepairRequest& request);

// The source of the first python block of the reply; nothing when it holds none.
std::optional<std::vector<std::string>> repairedSource(const ai::NotebookContent& content);

// At most `limit` bytes: the end of the text, starting on a whole UTF-8
// character (the front when `keepEnd` is false, ending on a whole character).
std::string cutText(const std::string& text, std::size_t limit, bool keepEnd);

}  // namespace velnarod::check
