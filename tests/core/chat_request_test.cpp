#include "ai/chat_request.h"

#include <gtest/gtest.h>

namespace velnarod::ai {
namespace {

TEST(ChatRequestTest, EmptyBaseUrlGoesToTheDefaultEndpoint) {
    EXPECT_EQ(buildChatRequest("", "k", "m", "p").url,
              "https://api.openai.com/v1/chat/completions");
}

TEST(StatusErrorTest, CarriesTheStatusTheWaitAndWhatTheServiceSaid) {
    struct Case {
        const char* name;
        HttpResponse response;
        std::string text;
        ErrorDetails details;
    };
    const auto details = [](int status, std::optional<int> wait, std::string message,
                            std::string code, std::string param) {
        ErrorDetails d;
        d.httpStatus = status;
        d.retryAfterSeconds = wait;
        d.serviceMessage = std::move(message);
        d.serviceCode = std::move(code);
        d.serviceParam = std::move(param);
        return d;
    };
    const std::vector<Case> cases = {
        {"OpenAI's error object",
         {400,
          R"({"error":{"message":"Unsupported parameter","type":"invalid_request_error",)"
          R"("param":"max_tokens","code":"unsupported_parameter"}})",
          {}},
         "status 400: Unsupported parameter",
         details(400, {}, "Unsupported parameter", "unsupported_parameter", "max_tokens")},
        {"a numeric code and a delta-seconds wait",
         {429, R"({"error":{"message":"busy","code":1302}})", {{"retry-after", "20"}}},
         "status 429 (Retry-After: 20): busy",
         details(429, 20, "busy", "1302", "")},
        {"a date is no wait",
         {429, "", {{"Retry-After", "Wed, 21 Oct 2026 07:28:00 GMT"}}},
         "status 429 (Retry-After: Wed, 21 Oct 2026 07:28:00 GMT)",
         details(429, {}, "", "", "")},
        {"the error as a bare string",
         {500, R"({"error":"down"})", {}},
         "status 500: down",
         details(500, {}, "down", "", "")},
        {"no JSON", {502, "<html>", {}}, "status 502", details(502, {}, "", "", "")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Error error = statusError(c.response);
        EXPECT_EQ(error.kind(), ErrorKind::HttpStatus);
        EXPECT_EQ(error.text(), c.text);
        EXPECT_EQ(error.details(), c.details);
    }
}

}  // namespace
}  // namespace velnarod::ai
