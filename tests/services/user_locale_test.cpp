/*
 * Checks the steps from the user's locale to the interface language: the environment yields a
 * locale name, the name yields a supported language or none, and a configured code is weighed
 * against that result. The first test takes the machine's locale as it is and can therefore only
 * bound the answer. The others, which do not run on Windows, fix LC_ALL, LC_MESSAGES and LANG, so
 * the machine's own settings cannot leak in.
 */
#include "i18n/i18n.h"
#include "support/scoped_env.h"
#include "user_locale.h"

#include <optional>

#include <gtest/gtest.h>

using namespace velnarod;

TEST(UserLocaleTest, SystemLanguageIsSupportedOrNone) {
    const std::string language = services::systemLanguage();
    EXPECT_TRUE(language.empty() || i18n::isLanguageSupported(language)) << language;
}

#ifndef _WIN32
TEST(UserLocaleTest, FirstSetVariableDecidesWithoutCodesetOrModifier) {
    using Env = std::optional<std::string>;
    struct Case {
        Env all, messages, lang;
        std::optional<std::string> expected;  // nothing: no locale
    };
    // In the second row the empty LC_ALL counts as unset, LC_MESSAGES decides, and
    // "en_GB.ISO-8859-15@euro" loses all from the dot on. A variable set to "C" or "POSIX" also
    // decides: it means no locale, and a Chinese LANG after it is not consulted. ".UTF-8" has
    // nothing before the dot, so no name is left.
    const std::vector<Case> cases = {
        {"zh_CN.UTF-8", "en_US.UTF-8", "en_US.UTF-8", "zh_CN"},
        {"", "en_GB.ISO-8859-15@euro", "zh_CN.UTF-8", "en_GB"},
        {std::nullopt, std::nullopt, "zh_TW.Big5", "zh_TW"},
        {std::nullopt, std::nullopt, "sr_RS@latin", "sr_RS"},
        {std::nullopt, std::nullopt, "de", "de"},
        {"C", std::nullopt, "zh_CN.UTF-8", std::nullopt},
        {std::nullopt, "POSIX", "zh_CN.UTF-8", std::nullopt},
        {std::nullopt, std::nullopt, "C.UTF-8", std::nullopt},
        {std::nullopt, std::nullopt, ".UTF-8", std::nullopt},
        {"", "", "", std::nullopt},
        {std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        test::ScopedEnv all("LC_ALL", c.all);
        test::ScopedEnv messages("LC_MESSAGES", c.messages);
        test::ScopedEnv lang("LANG", c.lang);
        const auto name = services::userLocaleName();
        const std::string where = "LC_ALL=" + c.all.value_or("(unset)") +
                                  " LC_MESSAGES=" + c.messages.value_or("(unset)") +
                                  " LANG=" + c.lang.value_or("(unset)");
        if (c.expected) {
            EXPECT_EQ(name.value_or("(error)"), *c.expected) << where;
        } else {
            EXPECT_FALSE(name) << where << " gave " << name.value_or("");
            // Without a locale the language is an empty string, not English; choosing English is
            // left to determineLanguage.
            EXPECT_EQ(services::systemLanguage(), "") << where;
        }
    }
}
#endif

#ifndef _WIN32
// On POSIX systems the locale comes from the environment, so the tests can set it.
TEST(DetermineLanguageTest, ConfiguredCodeWinsElseTheSystemLocaleElseEnglish) {
    struct Case {
        std::optional<std::string> lang;
        std::string configured, expected;
    };
    // A configured code counts only in its exact spelling. The rows with a Chinese LANG cannot
    // show this for "zh_cn", since they give zh_CN either way; the row with en_GB does, because
    // the code is ignored there and English results. An unsupported code such as "fr_FR" likewise
    // gives way to the system's language.
    const std::vector<Case> cases = {
        {"en_US.UTF-8", "zh_CN", "zh_CN"}, {"zh_CN.UTF-8", "en_US", "en_US"},
        {"zh_CN.UTF-8", "", "zh_CN"},      {"zh_TW.UTF-8", "fr_FR", "zh_CN"},
        {"zh_CN.UTF-8", "zh-CN", "zh_CN"}, {"zh_CN.UTF-8", "zh_cn", "zh_CN"},
        {"en_GB.UTF-8", "zh_cn", "en_US"}, {"fr_FR.UTF-8", "", "en_US"},
        {"C.UTF-8", "", "en_US"},          {"POSIX", "zh-CN", "en_US"},
        {std::nullopt, "", "en_US"},       {std::nullopt, "zh_CN", "zh_CN"},
    };
    test::ScopedEnv all("LC_ALL", std::nullopt);
    test::ScopedEnv messages("LC_MESSAGES", std::nullopt);
    for (const Case& c : cases) {
        test::ScopedEnv lang("LANG", c.lang);
        // The system's language must be read inside the loop, after LANG has been set for this
        // case.
        EXPECT_EQ(i18n::determineLanguage(c.configured, services::systemLanguage()), c.expected)
            << "LANG=" << c.lang.value_or("(unset)") << " configured=" << c.configured;
    }
}
#endif
