#pragma once

#include "notebook/generator.h"

#include <string>
#include <vector>

namespace velnarod::notebook {

// A fresh cell id: 8 random lower-case hexadecimal digits that no cell in
// `cells` carries yet (nbformat 4.5 wants ids unique within a notebook).
std::string newCellId(const std::vector<Cell>& cells);

}  // namespace velnarod::notebook
