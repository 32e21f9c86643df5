/*
 * Asks Windows for the user's locale name, and for the system's only when the first call fails.
 */
#include "user_locale.h"

#include <QString>

#include <windows.h>

namespace velnarod::services {
namespace {

using LocaleNameReader = int(WINAPI*)(LPWSTR, int);

Result<std::string> readLocaleName(LocaleNameReader reader, const char* what) {
    wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
    const int length = reader(name, LOCALE_NAME_MAX_LENGTH);
    // The length counts the closing null, so 1 means an empty name; "zh-CN" gives 6, and five
    // characters are kept.
    if (length <= 1) {
        return fail(std::string(what) + ": " +
                    qt_error_string(static_cast<int>(GetLastError())).toStdString());
    }
    return QString::fromWCharArray(name, length - 1).toStdString();
}

}  // namespace

Result<std::string> userLocaleName() {
    if (auto user = readLocaleName(GetUserDefaultLocaleName, "GetUserDefaultLocaleName")) {
        return user;
    }
    return readLocaleName(GetSystemDefaultLocaleName, "GetSystemDefaultLocaleName");
}

}  // namespace velnarod::services
