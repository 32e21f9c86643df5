#include "ai/error_advice.h"
#include "i18n/i18n.h"

#include <gtest/gtest.h>

namespace velnarod::ai {
namespace {

Error apiFailure(Error cause) {
    return Error("API call failed", Error("POST http://h/v1/chat/completions", std::move(cause)));
}

TEST(ErrorAdviceTest, ChoosesTheAdviceByCause) {
    struct Case {
        const char* name;
        Error error;
        std::optional<Advice> advice;
    };
    const std::vector<Case> cases = {
        {"401", Error("API call failed", Error("status 401", Error("bad key"))),
         Advice{"advice.checkApiKey", {}}},
        {"403", Error("API call failed", Error("status 403")), Advice{"advice.checkApiKey", {}}},
        {"404", Error("API call failed", Error("status 404", Error("model gpt-x not found"))),
         Advice{"advice.checkApiBase", {}}},
        {"429 with Retry-After",
         Error("API call failed", Error("status 429 (Retry-After: 7)", Error("try again in 20s"))),
         Advice{"advice.rateLimited", 7}},
        {"429 with the wait in the message",
         Error("API call failed",
               Error("status 429", Error("Rate limit reached. Please try again in 1.2s."))),
         Advice{"advice.rateLimited", 2}},
        {"429 with a date in Retry-After",
         Error("API call failed", Error("status 429 (Retry-After: Wed, 21 Oct 2026 07:28:00 GMT)")),
         Advice{"advice.rateLimitedLater", {}}},
        {"500", Error("API call failed", Error("status 500")), Advice{"advice.serverError", {}}},
        {"503", Error("API call failed", Error("status 503", Error("busy"))),
         Advice{"advice.serverError", {}}},
        {"400 has none", Error("API call failed", Error("status 400", Error("bad"))), std::nullopt},
        {"unreachable",
         apiFailure(Error("cannot reach the server", Error("Could not resolve host: x"))),
         Advice{"advice.unreachable", {}}},
        {"deadline", apiFailure(Error("deadline exceeded")), Advice{"advice.timeout", {}}},
        {"silence", apiFailure(Error("no data from the server in time")),
         Advice{"advice.timeout", {}}},
        {"cancelled", apiFailure(Error("request cancelled")), std::nullopt},
        {"unreadable reply", Error("API call failed", Error("invalid reply: not JSON: <html>")),
         std::nullopt},
        {"status text inside a message is no status",
         Error("API call failed", Error("invalid reply", Error("status 500 is what I say"))),
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(adviceFor(c.error), c.advice);
    }
}

TEST(ErrorAdviceTest, ReadsTheWaitAsServicesWordIt) {
    struct Case {
        const char* message;
        std::optional<int> seconds;
    };
    for (const Case& c : {Case{"Please try again in 20s.", 20}, Case{"try again in 1.5s", 2},
                          Case{"Please try again in 250ms.", 1}, Case{"Try again in 1m30s", 90},
                          Case{"try again in 2 seconds", 2}, Case{"try again later", {}},
                          Case{"no advice", {}}, Case{"try again in 99999999999s", {}}}) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(waitFromMessage(c.message), c.seconds);
    }
}

TEST(ErrorAdviceTest, TextIsTheCataloguesInTheCurrentLanguage) {
    ASSERT_TRUE(i18n::Init("en_US"));
    const Error limited("API call failed", Error("status 429 (Retry-After: 7)"));
    EXPECT_EQ(adviceText(limited), "The service limits requests: try again in 7 s.");
    ASSERT_TRUE(i18n::SetLanguage("zh_CN"));
    EXPECT_EQ(adviceText(limited), "服务限制了请求频率：请在 7 秒后重试。");
    EXPECT_EQ(adviceText(Error("status 400")), "");
    ASSERT_TRUE(i18n::SetLanguage("en_US"));
}

}  // namespace
}  // namespace velnarod::ai
