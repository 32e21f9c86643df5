#pragma once

// What a check of a notebook found, cell by cell.

#include "notebook/generator.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velnarod::check {

enum class CellState {
    NotRun,  // a markdown cell, or a code cell the run never reached
    Ran,
    Failed,
};

struct CellResult {
    std::size_t index = 0;  // the cell's position in the notebook
    CellState state = CellState::NotRun;
    std::string errorName;   // "NameError"
    std::string errorValue;  // "name 'df' is not defined"
    std::string traceback;   // plain text, without terminal colours
    double seconds = 0;
    std::vector<std::string> outputKinds;  // "stream", "display_data", ...
    std::optional<std::int64_t> executionCount;
    std::vector<notebook::Output> outputs;

    // "NameError: name 'df' is not defined"; just the name when there is no value.
    std::string errorText() const;
    // The image outputs' PNG bytes, base64-encoded as the notebook keeps them.
    std::vector<std::string> pngImages() const;
};

enum class Outcome {
    Finished,   // every code cell ran (some may have failed)
    Cancelled,  // stopped by the user
    TimedOut,   // the whole-run limit passed
    Failed,     // the runner could not go on (the kernel did not start or died)
};

struct CheckReport {
    Outcome outcome = Outcome::Finished;
    std::string failure;            // why, for Outcome::Failed
    std::vector<CellResult> cells;  // one per notebook cell, in order

    std::size_t count(CellState state) const;
};

}  // namespace velnarod::check
