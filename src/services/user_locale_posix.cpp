#include "user_locale.h"

#include <QByteArray>

namespace velnarod::services {

Result<std::string> userLocaleName() {
    // The same precedence the C library uses for message texts.
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        std::string value = qgetenv(variable).toStdString();
        if (value.empty()) {
            continue;
        }
        // "zh_CN.UTF-8@pinyin": the codeset and the modifier say nothing about the language.
        value = value.substr(0, value.find_first_of(".@"));
        if (value.empty() || value == "C" || value == "POSIX") {
            return fail(std::string(variable) + " names no language");
        }
        return value;
    }
    return fail("no locale is set");
}

}  // namespace velnarod::services
