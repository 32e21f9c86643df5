/*
 * Turns a program, its arguments and an optional environment into the wide strings and flags that
 * CreateProcessW takes.
 */
#include "platform/spawn_win.h"

#include "platform/command_line.h"
#include "platform/process.h"
#include "platform/text_win.h"

#include <algorithm>
#include <cwctype>

namespace velnarod::platform {

Result<Launch> prepareLaunch(const std::string& program, const std::vector<std::string>& args,
                             const std::optional<std::vector<std::string>>& environment) {
    const Result<std::string> path = resolveProgram(program);
    if (!path) {
        return std::unexpected(path.error());
    }
    // The resolved path becomes the application name, while the command line starts with the
    // program as the caller gave it.
    Launch launch{*path, widen(*path), widen(windowsCommandLine(program, args)), {}, 0, false};
    if (environment) {
        launch.env = environmentBlock(*environment);
        launch.flags = CREATE_UNICODE_ENVIRONMENT;
        launch.ownEnvironment = true;
    }
    return launch;
}

std::wstring environmentBlock(const std::vector<std::string>& entries) {
    std::vector<std::wstring> wide;
    for (const std::string& entry : entries) {
        wide.push_back(widen(entry));
    }
    auto upperName = [](const std::wstring& e) {
        std::wstring name = e.substr(0, e.find(L'='));
        std::ranges::transform(name, name.begin(), [](wchar_t c) { return std::towupper(c); });
        return name;
    };
    // Names are compared in upper case, but the entries keep their spelling. The stable sort
    // leaves entries with equal names in the given order.
    std::ranges::stable_sort(wide, {}, upperName);
    std::wstring block;
    for (const std::wstring& e : wide) {
        block += e;
        block.push_back(L'\0');
    }
    // The entries "b=2" and "A=1" become A=1, NUL, b=2, NUL and this last NUL.
    block.push_back(L'\0');
    return block;
}

}  // namespace velnarod::platform
