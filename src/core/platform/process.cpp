#include "platform/process.h"

namespace velnarod::platform {

Status runToSuccess(const ProcessSpec& spec) {
    const Result<int> status = runAndWait(spec);
    if (!status) {
        return std::unexpected(status.error());
    }
    if (*status != 0) {
        // An unsigned rendering keeps Windows' NTSTATUS-style codes readable.
        return fail("exit status " + std::to_string(static_cast<unsigned>(*status)));
    }
    return {};
}

}  // namespace velnarod::platform
