/*
 * Checks how a nested error becomes advice for the user. adviceFor takes the whole error chain and
 * yields a catalogue key with optional seconds and address, or nothing; the decision rests on each
 * error's kind and detail fields, not on its wording. waitFromMessage supplies the seconds where a
 * 429 names its wait only in the service's prose. adviceText puts the advice into words in the
 * current i18n language, so the catalogue has to be initialised before it is called.
 */
#include "ai/error_advice.h"
#include "i18n/i18n.h"

#include <gtest/gtest.h>

namespace velnarod::ai {
namespace {

// Puts the cause two levels below the outermost error, so a case built with it passes only if the
// search goes deeper than the first cause.
Error apiFailure(Error cause) {
    return Error("API call failed", Error("POST http://h/v1/chat/completions", std::move(cause)));
}

// A status error as the chat request makes it: the text for people, the
// fields for code.
Error status(int code, std::optional<int> retryAfter = {}, std::string message = {}) {
    ErrorDetails details;
    details.httpStatus = code;
    details.retryAfterSeconds = retryAfter;
    // The service's message goes in twice: here as a field for code to read, and below as the
    // innermost cause, so that the joined text reads "status 401: bad key". With no message there
    // is no cause, and the text ends at "status 403".
    details.serviceMessage = message;
    const std::string text = "status " + std::to_string(code);
    if (message.empty()) {
        return Error(ErrorKind::HttpStatus, text, details);
    }
    return Error(ErrorKind::HttpStatus, text, details, Error(message));
}

TEST(ErrorAdviceTest, ChoosesTheAdviceByKindAndFields) {
    struct Case {
        const char* name;
        Error error;
        std::optional<Advice> advice;
    };
    // The service's own code outranks the status and the wait: although this is a 429 with 7
    // seconds to wait, the expected advice is about the balance, not about trying again.
    ErrorDetails noBalance;
    noBalance.httpStatus = 429;
    noBalance.retryAfterSeconds = 7;
    noBalance.serviceCode = "1113";
    // A plain 400 gets no advice (see the "400 has none" row), so here the service code alone
    // makes the difference.
    ErrorDetails wrongParameters;
    wrongParameters.httpStatus = 400;
    wrongParameters.serviceCode = "1210";
    ErrorDetails moved;
    moved.httpStatus = 301;
    moved.location = "https://new.example/v1/chat/completions";
    // For a 429 the wait is looked up in order: the field first, so 7 wins over the message's
    // "20s"; then the message, where 1.2 s becomes 2; with neither, the advice is to retry later
    // and has no number. The last two rows use errors without a kind, whose texts imitate real
    // failures, to show that wording alone chooses nothing.
    const std::vector<Case> cases = {
        {"401", Error("API call failed", status(401, {}, "bad key")),
         Advice{"advice.checkApiKey", {}}},
        {"403", Error("API call failed", status(403)), Advice{"advice.checkApiKey", {}}},
        {"404", Error("API call failed", status(404, {}, "model gpt-x not found")),
         Advice{"advice.checkApiBase", {}}},
        {"429 with Retry-After", Error("API call failed", status(429, 7, "try again in 20s")),
         Advice{"advice.rateLimited", 7}},
        {"429 with the wait in the message",
         Error("API call failed", status(429, {}, "Rate limit reached. Please try again in 1.2s.")),
         Advice{"advice.rateLimited", 2}},
        {"429 with a date in Retry-After", Error("API call failed", status(429)),
         Advice{"advice.rateLimitedLater", {}}},
        {"429 of an empty account",
         Error("API call failed", Error(ErrorKind::HttpStatus, "status 429", noBalance)),
         Advice{"advice.noBalance", {}}},
        {"thoughts alone",
         Error("API call failed", Error(ErrorKind::ThoughtOnly, "the model only thought")),
         Advice{"advice.thoughtOnly", {}}},
        {"500", Error("API call failed", status(500)), Advice{"advice.serverError", {}}},
        {"503", Error("API call failed", status(503, {}, "busy")),
         Advice{"advice.serverError", {}}},
        {"400 has none", Error("API call failed", status(400, {}, "bad")), std::nullopt},
        {"BigModel's wrong parameters",
         Error("API call failed", Error(ErrorKind::HttpStatus, "status 400", wrongParameters)),
         Advice{"advice.wrongParameters", {}}},
        {"unreachable",
         apiFailure(Error(ErrorKind::Unreachable, "cannot reach the server", {},
                          Error("Could not resolve host: x"))),
         Advice{"advice.unreachable", {}}},
        {"certificate", apiFailure(Error(ErrorKind::Tls, "cannot reach the server")),
         Advice{"advice.unreachable", {}}},
        {"redirect", apiFailure(Error(ErrorKind::Redirected, "status 301", moved)),
         Advice{"advice.redirected", {}, moved.location}},
        {"deadline", apiFailure(Error(ErrorKind::TimedOut, "deadline exceeded")),
         Advice{"advice.timeout", {}}},
        {"silence", apiFailure(Error(ErrorKind::Silence, "no data from the server in time")),
         Advice{"advice.timeout", {}}},
        {"cancelled", apiFailure(Error(ErrorKind::Cancelled, "request cancelled")), std::nullopt},
        {"unreadable reply",
         Error("API call failed",
               Error(ErrorKind::InvalidReply, "invalid reply: not JSON: <html>")),
         std::nullopt},
        {"status text inside a message is no status",
         Error("API call failed", Error("invalid reply", Error("status 500 is what I say"))),
         std::nullopt},
        {"texts alone are no kinds",
         apiFailure(Error("cannot reach the server", Error("deadline exceeded"))), std::nullopt},
    };
    for (const Case& c : cases) {
        // EXPECT_EQ does not stop the loop, so the trace is what tells which row failed.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(adviceFor(c.error), c.advice);
    }
}

TEST(ErrorAdviceTest, ReadsTheWaitAsServicesWordIt) {
    struct Case {
        const char* message;
        std::optional<int> seconds;
    };
    // Waits are rounded up to whole seconds, so nobody is told to retry too early: 1.5 s gives 2
    // and 250 ms gives 1. Minutes are added in, 1m30s being 60 + 30 = 90, and the case of the
    // letters does not matter. 99999999999 does not fit in an int and must give no wait instead of
    // an overflowed one.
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
    // Both errors are built once and worded again after the language switch below, which shows
    // that the text is looked up when adviceText is called and is not stored in the error.
    const Error limited("API call failed", status(429, 7));
    ErrorDetails moved;
    // No HTTP status is set here: the Redirected kind and the location are enough for the advice.
    moved.location = "https://new.example/v1";
    const Error redirected("API call failed", Error(ErrorKind::Redirected, "status 308", moved));
    EXPECT_EQ(adviceText(limited), "The service limits requests: try again in 7 s.");
    EXPECT_EQ(adviceText(redirected),
              "The service moved to https://new.example/v1: check the API base URL in Settings.");
    // A redirect without a Location never shows the catalogue's placeholder.
    const Error nowhere("API call failed", Error(ErrorKind::Redirected, "status 307"));
    EXPECT_EQ(adviceText(nowhere).find('%'), std::string::npos) << adviceText(nowhere);
    ASSERT_TRUE(i18n::SetLanguage("zh_CN"));
    EXPECT_EQ(adviceText(limited), "服务限制了请求频率：请在 7 秒后重试。");
    EXPECT_EQ(adviceText(redirected),
              "服务已迁移到 https://new.example/v1：请在设置中检查 API 基础地址。");
    // An error without advice gives an empty string, never a bare key. It is also passed without
    // an outer error, so the search has to include the outermost link.
    EXPECT_EQ(adviceText(status(400)), "");
    // The language is shared state that outlives this test, so it goes back to English for
    // whatever runs next in the same process.
    ASSERT_TRUE(i18n::SetLanguage("en_US"));
}

}  // namespace
}  // namespace velnarod::ai
