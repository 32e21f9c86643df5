// Tf and the log's formatter with any format and any arguments: they never
// throw or crash, and text without a conversion comes back as it was.

#include "fuzz_check.h"
#include "i18n/i18n.h"
#include "log.h"

#include <cstddef>
#include <cstdint>
#include <string>

#include <fmt/args.h>
#include <fuzzer/FuzzedDataProvider.h>

using namespace velnarod;

namespace {

using ArgStore = fmt::dynamic_format_arg_store<fmt::printf_context>;

// Up to six arguments of the kinds callers pass.
void addArguments(FuzzedDataProvider& in, ArgStore& args) {
    const int count = in.ConsumeIntegralInRange(0, 6);
    for (int i = 0; i < count; ++i) {
        switch (in.ConsumeIntegralInRange(0, 6)) {
        case 0:
            args.push_back(in.ConsumeIntegral<int>());
            break;
        case 1:
            args.push_back(in.ConsumeIntegral<std::int64_t>());
            break;
        case 2:
            args.push_back(in.ConsumeIntegral<std::uint64_t>());
            break;
        case 3:
            args.push_back(in.ConsumeFloatingPoint<double>());
            break;
        case 4:
            args.push_back(in.ConsumeIntegral<char>());
            break;
        case 5:
            args.push_back(in.ConsumeBool());
            break;
        default:
            args.push_back(in.ConsumeRandomLengthString(64));
            break;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    (void)i18n::Init("en_US");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const bool catalogueKey = in.ConsumeBool();
    std::string key = in.ConsumeRandomLengthString(256);
    if (catalogueKey) {
        // A real key, so the catalogue's own formats meet odd arguments too.
        static const char* const keys[] = {"success.exported", "preview.cellsCount",
                                           "preview.cellItem", "status.ready"};
        key = keys[static_cast<unsigned char>(key.empty() ? 0 : key[0]) % 4];
    }
    ArgStore args;
    addArguments(in, args);

    const std::string viaCatalogue = i18n::vTf(key, args);
    const std::string viaLog = log::formatPrintf(key, args);
    if (i18n::T(key) == key && key.find('%') == std::string::npos) {
        FUZZ_CHECK(viaCatalogue == key);
        FUZZ_CHECK(viaLog == key);
    }
    return 0;
}
