#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

namespace velnarod::notebook {

// A fresh cell id: 8 random lower-case hexadecimal digits that no cell of
// the notebook carries yet (nbformat 4.5 wants ids unique within a
// notebook); `taken` holds the ids' values so far, the new one included after.
std::string newCellId(std::unordered_set<std::uint32_t>& taken);

// The value of an id newCellId could have made; nothing for any other id.
std::optional<std::uint32_t> cellIdValue(std::string_view id);

}  // namespace velnarod::notebook
