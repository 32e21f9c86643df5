/*
 * Derives the readable error, the PNG images and the count per state from the stored results of a
 * check, changing none of them.
 */
#include "check/cell_result.h"

#include <algorithm>

namespace velnarod::check {

std::string CellResult::errorText() const {
    return errorValue.empty() ? errorName : errorName + ": " + errorValue;
}

std::vector<std::string> CellResult::pngImages() const {
    std::vector<std::string> images;
    for (const notebook::Output& output : outputs) {
        const auto png = output.Data.find("image/png");
        // An entry that holds something other than a JSON string is skipped.
        if (png != output.Data.end() && png->second.is_string()) {
            images.push_back(png->second.get<std::string>());
        }
    }
    return images;
}

std::size_t CheckReport::count(CellState state) const {
    return static_cast<std::size_t>(std::ranges::count(cells, state, &CellResult::state));
}

}  // namespace velnarod::check
