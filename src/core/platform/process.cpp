/*
 * Holds the platform-neutral part of starting programs: choosing the file to run and turning a
 * nonzero exit status into an error.
 */
#include "platform/process.h"

namespace velnarod::platform {

Result<std::string> resolveProgram(const std::string& program) {
    if (program.empty()) {
        return fail("start: no program given");
    }
    if (namesAPath(program)) {
        return program;
    }
    if (auto found = findOnSearchPath(program)) {
        return *found;
    }
    return fail("start " + program + ": executable file not found in PATH");
}

Status runToSuccess(const ProcessSpec& spec) {
    const Result<int> status = runAndWait(spec);
    if (!status) {
        return std::unexpected(status.error());
    }
    // A Windows code of 0xC0000005 arrives as the int -1073741819 and is printed as 3221225477.
    if (*status != 0) {
        // An unsigned rendering keeps Windows' NTSTATUS-style codes readable.
        return fail("exit status " + std::to_string(static_cast<unsigned>(*status)));
    }
    return {};
}

}  // namespace velnarod::platform
