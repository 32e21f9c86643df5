/*
 * Keeps one process-wide catalogue and the current language, and answers text lookups from them.
 * Init must come first: it fills the catalogue, publishes a pointer to it and then sets the
 * language index. Lookups load the pointer and the index atomically, so a language switch from
 * another thread takes effect at the next lookup.
 */
#include "i18n/i18n.h"

#include "ascii.h"
#include "i18n/catalogue.h"
#include "lenient_printf.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>

namespace velnarod::i18n {
namespace {

// English stands first for two reasons: loading stops at the first failure, so English is there
// even if the second file fails, and determineLanguage() falls back to the front entry.
constexpr std::array<std::string_view, 2> supportedLanguages{"en_US", "zh_CN"};

// Published once by Init; read by lookups on any thread without a lock.
std::atomic<const Catalogue*> translations{nullptr};

// Index into supportedLanguages, or -1 before a successful Init. An index
// keeps the exchange between the settings panel and the worker lock-free.
std::atomic<int> currentLanguage{-1};

std::once_flag initLatch;

// The match is exact, letter case and separator included: "zh_CN" gives 1, "zh-CN" gives -1.
int languageIndex(std::string_view language) {
    const auto it = std::find(supportedLanguages.begin(), supportedLanguages.end(), language);
    return it == supportedLanguages.end() ? -1 : static_cast<int>(it - supportedLanguages.begin());
}

std::string_view currentCode() {
    const int index = currentLanguage.load(std::memory_order_acquire);
    return index < 0 ? std::string_view() : supportedLanguages[static_cast<std::size_t>(index)];
}

Status loadCatalogues(const std::string& configuredLanguage, const std::string& systemLanguage) {
    static Catalogue catalogue;
    Status loaded = catalogue.load(supportedLanguages, readEmbeddedFile);
    // Stored after loading, so that a thread which sees the pointer also sees the filled maps. It
    // is stored on failure too: the index then stays -1, currentCode() is empty, and lookups use
    // whatever English was loaded, else the key.
    translations.store(&catalogue, std::memory_order_release);
    if (loaded) {
        currentLanguage.store(languageIndex(determineLanguage(configuredLanguage, systemLanguage)),
                              std::memory_order_release);
    }
    return loaded;
}

}  // namespace

Status Init(const std::string& configuredLanguage, const std::string& systemLanguage) {
    Status result;
    // Only the first call loads anything; the languages given to a later call are ignored, and
    // SetLanguage() is the way to switch.
    std::call_once(initLatch, [&] { result = loadCatalogues(configuredLanguage, systemLanguage); });
    return result;
}

std::string T(std::string_view key) {
    const Catalogue* catalogue = translations.load(std::memory_order_acquire);
    if (catalogue == nullptr) {
        return std::string(key);
    }
    return catalogue->lookup(currentCode(), key);
}

std::string vTf(std::string_view key, fmt::printf_args args) {
    return formatLenient(T(key), args);
}

Status SetLanguage(const std::string& language) {
    const int index = languageIndex(language);
    if (index < 0) {
        return fail("language " + language + " is not supported");
    }
    currentLanguage.store(index, std::memory_order_release);
    return {};
}

std::string CurrentLanguage() {
    return std::string(currentCode());
}

// The result is always a supported code, so its index is never -1. With "fr_FR" configured and
// "zh_CN" as the system's, it gives "zh_CN"; with both empty, "en_US".
std::string determineLanguage(const std::string& configured, const std::string& systemLanguage) {
    if (!configured.empty() && isLanguageSupported(configured)) {
        return configured;
    }
    return isLanguageSupported(systemLanguage) ? systemLanguage
                                               : std::string(supportedLanguages.front());
}

std::string normalizeLocale(std::string_view locale) {
    std::string name(locale);
    std::replace(name.begin(), name.end(), '-', '_');
    const std::size_t cut = name.find('_');
    const std::string language = asciiLower(name.substr(0, cut));
    if (cut != std::string::npos) {
        // Takes the part between the first and second '_'. Without a second one the count is huge
        // and substr stops at the end. "en-us" becomes "en_US"; "zh-Hans-CN" gives "zh_HANS",
        // which is not supported, so the language alone decides below and gives "zh_CN".
        const std::string region = name.substr(cut + 1, name.find('_', cut + 1) - cut - 1);
        const std::string candidate = language + "_" + asciiUpper(region);
        if (isLanguageSupported(candidate)) {
            return candidate;
        }
    }
    if (language == "en") {
        return "en_US";
    }
    if (language == "zh") {
        return "zh_CN";
    }
    return {};
}

bool isLanguageSupported(std::string_view language) {
    return languageIndex(language) >= 0;
}

}  // namespace velnarod::i18n
