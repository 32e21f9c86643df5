#pragma once

// The runner script's report lines (notebook_runner.py), read back.

#include "check/cell_result.h"

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace velnarod::check {

struct RunnerEvent {
    enum class Kind { Start, Cell, Done, Failed, Missing };
    Kind kind = Kind::Done;
    std::size_t codeCells = 0;  // Start
    CellResult cell;            // Cell
    std::string message;        // Failed: why; Missing: the module
};

// Nothing for a line that is not one of the runner's events.
std::optional<RunnerEvent> parseRunnerLine(std::string_view line);

// An nbformat output object as the notebook document keeps it.
notebook::Output outputFromJson(const nlohmann::json& output);

}  // namespace velnarod::check
