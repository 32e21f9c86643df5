#include "notebook/cell_id.h"

#include <algorithm>
#include <cstdint>
#include <random>

#include <fmt/format.h>

namespace velnarod::notebook {
namespace {

std::mt19937& engine() {
    // Seeded once per thread from the system's entropy source; the ids need
    // to be unpredictable across notebooks, not secret.
    thread_local std::mt19937 generator = [] {
        std::random_device device;
        std::seed_seq seed{device(), device(), device(), device()};
        return std::mt19937(seed);
    }();
    return generator;
}

bool taken(const std::vector<Cell>& cells, const std::string& id) {
    return std::any_of(cells.begin(), cells.end(), [&](const Cell& c) { return c.Id == id; });
}

}  // namespace

std::string newCellId(const std::vector<Cell>& cells) {
    std::uniform_int_distribution<std::uint32_t> digits;
    std::string id;
    do {
        id = fmt::format("{:08x}", digits(engine()));
    } while (taken(cells, id));
    return id;
}

}  // namespace velnarod::notebook
