/*
 * Lists the fixed system font folders first, then those of the user, found through the
 * environment.
 */
#include "platform/environment.h"
#include "platform/fonts.h"

namespace velnarod::platform {

std::vector<std::string> fontFolders() {
    std::vector<std::string> folders = {"/usr/share/fonts", "/usr/local/share/fonts"};
    const std::string home = getEnv("HOME").value_or("");
    const std::string dataHome = getEnv("XDG_DATA_HOME").value_or("");
    // A variable set to nothing counts as unset; otherwise "/fonts" at the root would be listed.
    if (!dataHome.empty()) {
        folders.push_back(dataHome + "/fonts");
    } else if (!home.empty()) {
        folders.push_back(home + "/.local/share/fonts");
    }
    if (!home.empty()) {
        folders.push_back(home + "/.fonts");
    }
    return folders;
}

}  // namespace velnarod::platform
