/*
 * Reduces the platform's locale name to a catalogue language, empty on failure.
 */
#include "user_locale.h"

#include "i18n/i18n.h"

namespace velnarod::services {

std::string systemLanguage() {
    const auto locale = userLocaleName();
    return locale ? i18n::normalizeLocale(*locale) : std::string();
}

}  // namespace velnarod::services
