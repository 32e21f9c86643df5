#include "platform/fonts.h"

#include "ascii.h"
#include "platform/files.h"

#include <algorithm>
#include <filesystem>

namespace velnarod::platform {
namespace {

namespace fs = std::filesystem;

bool isFontFileName(std::string_view name) {
    if (name.size() < 4) {
        return false;
    }
    const std::string ext = asciiLower(name.substr(name.size() - 4));
    return ext == ".ttf" || ext == ".ttc" || ext == ".otf";
}

struct Entry {
    std::string name;  // UTF-8, so that the order is the same on every platform
    fs::path path;
    bool isFolder = false;
};

// The folder's entries sorted by name, or nothing when it cannot be read
// completely.
std::vector<Entry> readFolder(const fs::path& folder) {
    std::vector<Entry> entries;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::error_code statEc;
        // Linked folders are not entered: a link back up would never end.
        const bool isFolder = it->symlink_status(statEc).type() == fs::file_type::directory;
        entries.push_back({fromPath(it->path().filename()), it->path(), isFolder});
    }
    if (ec) {
        return {};
    }
    std::ranges::sort(entries, {}, &Entry::name);
    return entries;
}

void walk(const fs::path& folder, std::vector<std::string>& found) {
    for (const Entry& entry : readFolder(folder)) {
        if (entry.isFolder) {
            walk(entry.path, found);
        } else if (isFontFileName(entry.name)) {
            found.push_back(fromPath(entry.path));
        }
    }
}

}  // namespace

std::vector<std::string> listFontFiles(const std::vector<std::string>& folders) {
    std::vector<std::string> found;
    for (const std::string& folder : folders) {
        walk(toPath(folder), found);
    }
    return found;
}

std::vector<std::string> installedFontFiles() {
    return listFontFiles(fontFolders());
}

}  // namespace velnarod::platform
