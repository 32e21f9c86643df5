// The Windows locale reader. ctest runs this once per locale under wine, which
// takes a program's locale from LANG (tests/CMakeLists.txt); without the
// expected values it has nothing to check.

#ifdef _WIN32

#include "platform/environment.h"
#include "user_locale.h"

#include <gtest/gtest.h>

using namespace velnarod;

TEST(WindowsLocaleTest, LocaleNameAndLanguageFollowTheUsersLocale) {
    const auto expected = platform::getEnv("VELNAROD_EXPECTED_LOCALE");
    if (!expected) {
        GTEST_SKIP() << "run with LANG and VELNAROD_EXPECTED_LOCALE set";
    }
    EXPECT_EQ(services::userLocaleName().value_or("(failed)"), *expected);
    EXPECT_EQ(services::systemLanguage(),
              platform::getEnv("VELNAROD_EXPECTED_LANGUAGE").value_or(""));
}

#endif
