#pragma once

// The nbformat 4 JSON form of the notebook document.

#include "error.h"
#include "json_writer.h"
#include "notebook/generator.h"

#include <cstddef>
#include <functional>
#include <string>

namespace velnarod::notebook {

// A cell's own JSON form. Code cells carry "execution_count" (null when
// unset) and "outputs" (never left out); every other cell has neither.
Result<json::Value> MarshalJSON(const Cell& cell);

Result<json::Value> marshalOutput(const Output& output);

// The whole document as the bytes of the file.
Result<std::string> marshalNotebook(const Notebook& notebook);
// The same text in parts of about `partBytes` (the last one shorter), each
// handed to `part` as soon as it is made: a notebook of many thousand cells
// is never held whole as text.
Status marshalNotebook(const Notebook& notebook, std::size_t partBytes,
                       const std::function<void(std::string& part)>& part);

}  // namespace velnarod::notebook
