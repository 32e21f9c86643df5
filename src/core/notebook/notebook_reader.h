#pragma once

// Reads a notebook file back: the notebooks the program keeps are opened
// again from their files.

#include "error.h"
#include "notebook/generator.h"

#include <string_view>

namespace velnarod::notebook {

// The cells of an nbformat 4 document, with their sources, counts and
// outputs. Multi-line strings may be one string or a list of lines. The
// document's metadata is not carried: a notebook read back is written with
// the program's own. A document that is not nbformat 4, or whose cells
// cannot be read, fails as InvalidReply.
Result<Notebook> parseNotebook(std::string_view text);

}  // namespace velnarod::notebook
