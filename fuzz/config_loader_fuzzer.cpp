// The configuration reader on any file text. What it loads, written and read
// again, gives the same file: nothing read is lost or changed on the next
// save, whatever the text held.

#include "config/config.h"
#include "config/config_json.h"
#include "fuzz_check.h"

#include <cstddef>
#include <cstdint>
#include <string>

using namespace velnarod;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    config::Config loaded("unused");
    config::applyJson(loaded, text);
    const std::string written = config::serialize(loaded);

    config::Config reread("unused");
    config::applyJson(reread, written);
    FUZZ_CHECK(config::serialize(reread) == written);
    return 0;
}
