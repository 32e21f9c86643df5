/*
 * Decides at start-up whether the interface needs a Chinese font and which installed file supplies
 * it. The system language comes first; only for Chinese is the font list fetched and searched by
 * extension and name. A match is stored in an environment variable, which interfaceFontFile reads
 * back, and a restart is requested from the caller.
 */
#include "startup/font_setup.h"

#include "ascii.h"
#include "log.h"
#include "startup/host.h"

#include <algorithm>
#include <array>

namespace velnarod::startup {
namespace {

// Stems must be lower case, as they are compared with lower-cased paths. They match as substrings,
// so "msyh" also finds "msyhl.ttf".
constexpr std::array<std::string_view, 12> kChineseFontStems = {
    "msyh",    "msyhbd",   "simhei",     "simsun",      "simkai",          "fangsong",
    "simfang", "dengxian", "notosanssc", "notoserifsc", "sourcehansanssc", "sourcehanserifsc",
};

// From the last "." of the final element (after the last "/" or "\"), lower-cased;
// empty when that element has no ".".
std::string extensionOf(std::string_view path) {
    // The folders are cut off first so that a dot in one is not taken for an extension:
    // "/fonts.d/msyh" gives an empty result.
    const std::size_t slash = path.find_last_of("/\\");
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string() : asciiLower(name.substr(dot));
}

}  // namespace

bool isChineseFont(std::string_view lowerPath) {
    return std::ranges::any_of(kChineseFontStems, [&](std::string_view stem) {
        return lowerPath.find(stem) != std::string_view::npos;
    });
}

std::optional<std::string> findChineseFont(const std::vector<std::string>& fonts) {
    for (const std::string& path : fonts) {
        const std::string ext = extensionOf(path);
        // Both tests must hold: "msyh.ttc" has a known stem but is passed over for its extension.
        // The path is returned in its original case.
        if ((ext == ".ttf" || ext == ".otf") && isChineseFont(asciiLower(path))) {
            return path;
        }
    }
    return std::nullopt;
}

std::string systemLanguage(const Host& host) {
    // The host answers nothing for an unknown or unreadable locale; start-up
    // treats every such system as English.
    return host.systemLanguage() == "zh_CN" ? "zh_CN" : "en_US";
}

std::string interfaceFontFile(const Host& host) {
    return host.getEnv(kFontFileVariable);
}

FontSetup handleFontSetup(Host& host, const std::string& language) {
    if (language != "zh_CN") {
        log::printf("System language is %s, using default font", language);
        return {.restartNeeded = false, .fontAvailable = true};
    }
    if (const std::optional<std::string> font = findChineseFont(host.installedFontFiles())) {
        // Set before a restart is reported, because the copy the caller starts inherits this
        // environment.
        host.setEnv(kFontFileVariable, *font);
        log::printf("Using Chinese font: %s", *font);
        return {.restartNeeded = true, .fontAvailable = true};
    }
    log::println("No Chinese TTF/OTF font found, will use English interface");
    return {.restartNeeded = false, .fontAvailable = false};
}

FontSetup handleFontSetup(Host& host) {
    return handleFontSetup(host, systemLanguage(host));
}

}  // namespace velnarod::startup
