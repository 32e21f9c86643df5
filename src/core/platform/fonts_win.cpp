#include "platform/environment.h"
#include "platform/files.h"
#include "platform/fonts.h"

namespace velnarod::platform {

std::vector<std::string> fontFolders() {
    std::vector<std::string> folders;
    // An unset variable would otherwise turn into a folder relative to
    // wherever the program was started.
    if (const std::string windir = getEnv("windir").value_or(""); !windir.empty()) {
        folders.push_back(joinPath(windir, "Fonts"));
    }
    if (const std::string local = getEnv("localappdata").value_or(""); !local.empty()) {
        folders.push_back(joinPath(joinPath(joinPath(local, "Microsoft"), "Windows"), "Fonts"));
    }
    return folders;
}

}  // namespace velnarod::platform
