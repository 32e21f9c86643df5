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

namespace {

// The fuzzer reads and writes no file: it only turns text into settings and back.
class NoStorage : public config::Storage {
public:
    std::string location() const override { return "unused"; }
    std::string defaultOutputDir() const override { return "unused"; }
    Status prepare() override { return {}; }
    std::optional<std::string> read() const override { return std::nullopt; }
    Status write(std::string_view) override { return {}; }
    Result<std::string> setAside(const std::string&) override { return fail("unused"); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    config::Config loaded(std::make_unique<NoStorage>());
    config::applyJson(loaded, text);
    const std::string written = config::serialize(loaded);

    config::Config reread(std::make_unique<NoStorage>());
    config::applyJson(reread, written);
    FUZZ_CHECK(config::serialize(reread) == written);
    return 0;
}
