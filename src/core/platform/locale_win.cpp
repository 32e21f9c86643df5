/*
 * Reads the user's Windows locale name as narrow text and falls back to the system's; if both
 * fail, only the second error is returned.
 */
#include "platform/locale.h"
#include "platform/text_win.h"

#include <windows.h>

namespace velnarod::platform {
namespace {

using LocaleNameReader = int(WINAPI*)(LPWSTR, int);

Result<std::string> readLocaleName(LocaleNameReader reader, const char* what) {
    wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
    const int length = reader(name, LOCALE_NAME_MAX_LENGTH);
    // The length counts the terminating null: "en-US" gives 6, of which 5 are kept, while 1 is an
    // empty name.
    if (length <= 1) {
        return fail(std::string(what) + ": " + windowsErrorText(GetLastError()));
    }
    return narrow(std::wstring_view(name, static_cast<std::size_t>(length - 1)));
}

}  // namespace

Result<std::string> userLocaleName() {
    if (auto user = readLocaleName(GetUserDefaultLocaleName, "GetUserDefaultLocaleName")) {
        return user;
    }
    return readLocaleName(GetSystemDefaultLocaleName, "GetSystemDefaultLocaleName");
}

}  // namespace velnarod::platform
