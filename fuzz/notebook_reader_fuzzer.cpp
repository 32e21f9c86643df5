// Notebook files read back on any input: a notebook that reads writes again,
// and what it writes reads back to the same bytes.

#include "fuzz_check.h"
#include "notebook/notebook_json.h"
#include "notebook/notebook_reader.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

using namespace velnarod;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto read =
        notebook::parseNotebook(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!read) {
        return 0;
    }
    const auto bytes = notebook::marshalNotebook(*read);
    FUZZ_CHECK(bytes.has_value());
    const auto again = notebook::parseNotebook(*bytes);
    FUZZ_CHECK(again.has_value());
    const auto rewritten = notebook::marshalNotebook(*again);
    FUZZ_CHECK(rewritten.has_value() && *rewritten == *bytes);
    return 0;
}
