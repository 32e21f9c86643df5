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

inline constexpr std::size_t kRepairTraceLimit = 2 * 1024;     // bytes of the error trace
inline constexpr std::size_t kRepairContextLimit = 12 * 1024;  // bytes of the earlier cells

struct RepairRequest {
    std::string provider;             // the current provider's key
    config::ProviderConfig settings;  // a copy, taken on the interface thread
    notebook::Notebook notebook;      // a copy of the notebook as it was checked
    CellResult failure;               // the failing cell's result (its index, its error)
    std::string language;             // the interface language, for the comments
};

// The prompt: the sources of the code cells before the failing one (the
// nearest first to go in, cut to fit kRepairContextLimit), the failing cell's
// source, its error with the trace cut to its last kRepairTraceLimit bytes,
// and the request for exactly one fenced python block.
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
