// The model list reader on any status and body: it never fails to answer,
// and every id it gives is one the reply holds, usable as it stands.

#include "ai/model_list.h"
#include "ascii.h"
#include "fuzz_check.h"
#include "utf8.h"

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

using namespace velnarod;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const ai::HttpResponse response = fuzzResponse(data, size);
    const auto models = ai::readModelList(response);
    if (!models) {
        FUZZ_CHECK(!models.error().text().empty());
        return 0;
    }
    FUZZ_CHECK(response.status >= 200 && response.status < 300);
    FUZZ_CHECK(models->size() <= ai::kMaxListedModels);
    std::set<std::string> seen;
    for (const std::string& id : *models) {
        FUZZ_CHECK(!id.empty() && id.size() <= ai::kMaxModelIdBytes);
        FUZZ_CHECK(!hasAsciiControl(id));
        FUZZ_CHECK(repairUtf8(id) == id);
        FUZZ_CHECK(seen.insert(id).second);
    }
    return 0;
}
