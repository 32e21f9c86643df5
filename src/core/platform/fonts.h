#pragma once

#include <string>
#include <vector>

namespace velnarod::platform {

// The folders that hold installed font files, in the order they are searched:
// on Windows "%windir%\Fonts", then "%localappdata%\Microsoft\Windows\Fonts";
// elsewhere /usr/share/fonts, /usr/local/share/fonts, $XDG_DATA_HOME/fonts
// (else ~/.local/share/fonts) and ~/.fonts.
std::vector<std::string> fontFolders();

// Every font file (".ttf", ".ttc", ".otf", in any letter case) under the
// folders, in folder order; each folder walked depth first, the entries of a
// folder in ascending byte order of their names, so "B.ttf" comes before
// "a.ttf". A folder that is missing or cannot be read adds nothing.
std::vector<std::string> listFontFiles(const std::vector<std::string>& folders);

// listFontFiles(fontFolders()).
std::vector<std::string> installedFontFiles();

}  // namespace velnarod::platform
