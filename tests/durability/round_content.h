#pragma once

// What the save-loop child writes in one round, built the same way by the
// child and by the test that checks what a kill left behind.

#include "config/config.h"
#include "notebook/generator.h"

#include <memory>
#include <string>

namespace velnarod::test {

// Stores round `round`'s settings in `cfg`, which then saves them.
Status saveConfigRound(config::Config& cfg, int round);

// The notebook of round `round`: large enough that a save takes a while.
std::unique_ptr<notebook::Generator> notebookForRound(int round);

// A notebook file's JSON without the cell ids, which are random per build.
std::string withoutCellIds(const std::string& notebookJson);

}  // namespace velnarod::test
