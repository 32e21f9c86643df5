#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velnarod::startup {

class Host;

// The environment variable in which the widget toolkit takes the font file
// for all interface text.
inline constexpr std::string_view kFontFileVariable = "VELNAROD_UI_FONT";

// The font file start-up handed to the toolkit through kFontFileVariable, or
// empty when the platform's fonts are to stay.
std::string interfaceFontFile(const Host& host);

struct FontSetup {
    bool restartNeeded = false;
    bool fontAvailable = true;  // false only on a Chinese system without a usable font
};

// On a Chinese system, finds an installed font that can show Chinese text and
// hands it to the toolkit through kFontFileVariable; the caller then restarts
// the program so that the toolkit sees it from the start.
FontSetup handleFontSetup(Host& host);

// The same with the system language given; the fonts are only listed on a
// Chinese system.
FontSetup handleFontSetup(Host& host, const std::string& language);

// The system language as start-up sees it: "zh_CN" for any Chinese locale,
// "en_US" for everything else, including an unreadable locale.
std::string systemLanguage(const Host& host);

// The first path that is a ".ttf" or ".otf" file (by its lower-cased
// extension) whose lower-cased path names a known Chinese font.
std::optional<std::string> findChineseFont(const std::vector<std::string>& fonts);

// True when one of the known Chinese font-name stems occurs anywhere in the
// given (already lower-cased) path, folders included.
bool isChineseFont(std::string_view lowerPath);

}  // namespace velnarod::startup
