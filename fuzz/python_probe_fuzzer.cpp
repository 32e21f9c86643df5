// The probe's reader on any output: it answers without failing to, and what
// it accepts is consistent; the launcher list gives only clean lines.

#include "ascii.h"
#include "check/python_probe.h"
#include "fuzz_check.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

using namespace velnarod;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view output(reinterpret_cast<const char*>(data), size);
    const auto probe = check::readPythonProbe(output);
    if (!probe) {
        FUZZ_CHECK(probe.error().kind() == ErrorKind::InvalidReply);
    } else {
        FUZZ_CHECK(probe->major >= 0 && probe->minor >= 0);
        FUZZ_CHECK(probe->modules.size() == check::kJupyterModules.size());
        FUZZ_CHECK(probe->usable() == (!probe->tooOld() && probe->missingModules().empty()));
    }
    for (const std::string& path : check::readLauncherList(output)) {
        FUZZ_CHECK(!path.empty() && !hasAsciiControl(path));
        FUZZ_CHECK(path.front() != ' ' && path.back() != ' ');
    }
    return 0;
}
