#include "notebook/cell_id.h"

#include <charconv>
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

}  // namespace

std::string newCellId(std::unordered_set<std::uint32_t>& taken) {
    std::uniform_int_distribution<std::uint32_t> digits;
    std::uint32_t value = 0;
    do {
        value = digits(engine());
    } while (!taken.insert(value).second);
    return fmt::format("{:08x}", value);
}

std::optional<std::uint32_t> cellIdValue(std::string_view id) {
    if (id.size() != 8 || id.find_first_not_of("0123456789abcdef") != std::string_view::npos) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    std::from_chars(id.data(), id.data() + id.size(), value, 16);
    return value;
}

}  // namespace velnarod::notebook
