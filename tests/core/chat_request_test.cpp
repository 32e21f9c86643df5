/*
 * Checks the steps on both sides of an exchange with a chat service: building a generation or
 * probe request, and reading a reply, a refusal or an error status. No server is involved;
 * responses are written out by hand as status, body and headers and passed straight to the
 * functions. A RequestShape decides which optional members a body carries, and the shape tests
 * compare the exact end of the body text, so the order of members counts as well as their values.
 * Tests with a table put the case's name on a failure through SCOPED_TRACE.
 */
#include "ai/chat_request.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace velnarod::ai {
namespace {

TEST(ChatRequestTest, EmptyBaseUrlGoesToTheDefaultEndpoint) {
    EXPECT_EQ(buildChatRequest("", "k", "m", "p").url,
              "https://api.openai.com/v1/chat/completions");
}

TEST(ChatRequestTest, AsksForUsageAfterTheUsualMembersAndSaysWhatWasAdapted) {
    struct Case {
        const char* name;
        RequestShape shape;
        std::string ending;  // of the body, after the user's message
    };
    // The first case has the default shape and the others change it. Without a stream the "stream"
    // member is left out altogether, not sent as false, and "stream_options" goes with it.
    const std::vector<Case> cases = {
        {"usual",
         {},
         R"("max_tokens":4000,"temperature":0.7,"stream":true,)"
         R"("stream_options":{"include_usage":true}})"},
        {"stream_options refused",
         {.streamUsage = false},
         R"("max_tokens":4000,"temperature":0.7,"stream":true})"},
        {"no stream: no stream_options, thinking off",
         {.stream = false, .thinkingOff = true},
         R"("max_tokens":4000,"temperature":0.7,"enable_thinking":false})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string body = buildChatRequest("", "k", "m", "p", c.shape).body;
        // The compared text starts at the close of the messages array, so an added, missing or
        // moved member after it fails the case.
        EXPECT_TRUE(body.ends_with(R"("content":"p"}],)" + c.ending)) << body;
    }
}

// The parameter may be named in the message or in "param", and the code may be a string or a
// number. Where one name is the start of another, as with "stream" and "stream_options", the
// longer one has to win.
TEST(ChatRequestTest, NamesTheParameterAServiceRefusedInItsOwnWords) {
    struct Case {
        const char* name;
        std::string body;
        // Unnamed and no value are different answers: Unnamed is a complaint about parameters that
        // doesn't say which, while no value means the refusal is about something a changed shape
        // would not cure.
        std::optional<RefusedParameter> refused;
    };
    const std::vector<Case> cases = {
        {"BigModel names it in Chinese",
         R"({"error":{"code":"1214","message":"temperature参数非法。请检查文档。"}})",
         RefusedParameter::Temperature},
        {"BigModel's 1210",
         R"({"error":{"code":"1210","message":"API 调用参数有误：max_tokens 超出范围"}})",
         RefusedParameter::MaxTokens},
        {"DashScope unstreamed",
         R"({"error":{"code":"invalid_parameter_error","param":null,"message":)"
         R"("parameter.enable_thinking must be set to false for non-streaming calls"}})",
         RefusedParameter::EnableThinking},
        {"stream_options by param",
         R"({"error":{"message":"Unrecognized argument","param":"stream_options"}})",
         RefusedParameter::StreamOptions},
        {"stream_options is not stream",
         R"({"error":{"message":"Unrecognized request argument supplied: stream_options"}})",
         RefusedParameter::StreamOptions},
        // BigModel's bare words: some parameter is wrong, it does not say which.
        {"BigModel's bare 1210",
         R"({"error":{"code":"1210","message":"API 调用参数有误，请检查文档。"}})",
         RefusedParameter::Unnamed},
        {"BigModel's bare 1214",
         R"({"error":{"code":1214,"message":"输入的请求参数非法，请检查文档。"}})",
         RefusedParameter::Unnamed},
        {"nothing we can change",
         R"({"error":{"code":"invalid_request_error","message":"messages must not be empty"}})",
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(refusedParameter({400, c.body, {}}), c.refused);
    }
}

TEST(ChatReplyTest, KeepsTheReasoningApartAndReadsTheUsage) {
    // Reasoning arrives in two ways at once here: in a member of its own and as a think block at
    // the front of the content.
    const std::string message = R"("message":{"role":"assistant","reasoning_content":"hmm",)"
                                R"("content":"<think>more</think>\n\n```python\nx\n```"})";
    const auto reply = readChatReply(
        {200,
         R"({"choices":[{)" + message +
             R"(,"finish_reason":"stop"}],"usage":{"prompt_tokens":12,"completion_tokens":34}})",
         {}});
    ASSERT_TRUE(reply.has_value()) << reply.error().text();
    // The think block goes, and so do the two newlines after it; otherwise the text would not
    // start at the code fence.
    EXPECT_EQ(reply->text, "```python\nx\n```");
    // The two pieces are joined with nothing between them, the separate member first: "hmm" and
    // "more" give "hmmmore".
    EXPECT_EQ(reply->reasoning, "hmmmore");
    EXPECT_EQ(reply->finishReason, "stop");
    EXPECT_EQ(reply->usage, (TokenUsage{12, 34}));
}

TEST(ChatReplyTest, AnEmptyAccountIsToldFromABusyService) {
    // One object serves both loops and just its code changes, so the verdicts below come from the
    // service's code with no status or message set.
    ErrorDetails details;
    for (const char* code : {"1113", "insufficient_quota"}) {
        details.serviceCode = code;
        EXPECT_TRUE(outOfQuota(details)) << code;
    }
    // These codes mean that waiting may help, so they must not count as an empty account. A reply
    // that gave no code is treated the same way.
    for (const char* code : {"1302", "rate_limit_exceeded", ""}) {
        details.serviceCode = code;
        EXPECT_FALSE(outOfQuota(details)) << code;
    }
}

// The name is compared with its case, although HTTP ignores case in header names. A builder that
// spelled it differently would look as if it sent no key.
bool hasAuthorization(const HttpRequest& request) {
    for (const auto& [name, value] : request.headers) {
        if (name == "Authorization") {
            return true;
        }
    }
    return false;
}

// A server on this computer may take no key: then no header is sent at all,
// rather than a "Bearer " with nothing after it.
TEST(ChatRequestTest, EmptyKeySendsNoAuthorization) {
    // This check with a key shows that the helper does find the header, which gives the two
    // negative checks below their meaning.
    EXPECT_TRUE(hasAuthorization(buildChatRequest("http://127.0.0.1:1/v1", "k", "m", "p")));
    EXPECT_FALSE(hasAuthorization(buildChatRequest("http://127.0.0.1:1/v1", "", "m", "p")));
    EXPECT_FALSE(hasAuthorization(buildProbeRequest("http://127.0.0.1:1/v1", "", "m")));
}

// The connection test asks as a generation of the model would, with one
// token of answer in the member that model takes.
TEST(ChatRequestTest, ProbeAsksForOneTokenInTheShapeOfAGeneration) {
    struct Case {
        const char* name;
        RequestShape shape;
        std::string ending;
    };
    // A shape changes the probe as it changes a generation: maxCompletionTokens moves the limit to
    // another member, and temperature set to false removes that member rather than sending a zero.
    const std::vector<Case> cases = {
        {"usual",
         {},
         R"("max_tokens":1,"temperature":0.7,"stream":true,"stream_options":{"include_usage":true}})"},
        {"reasoning model",
         {.maxCompletionTokens = true, .temperature = false},
         R"("max_completion_tokens":1,"stream":true,"stream_options":{"include_usage":true}})"},
        {"unstreamed Qwen3",
         {.stream = false, .thinkingOff = true},
         R"("max_tokens":1,"temperature":0.7,"enable_thinking":false})"},
        {"cautious",
         {.temperature = false, .streamUsage = false},
         R"("max_tokens":1,"stream":true})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HttpRequest probe =
            buildProbeRequest("http://127.0.0.1:1/v1", "k", "llama3", c.shape);
        EXPECT_EQ(probe.url, "http://127.0.0.1:1/v1/chat/completions");
        EXPECT_TRUE(probe.body.ends_with(R"("content":"Hi"}],)" + c.ending)) << probe.body;
        // The ending alone could match a broken body. Parsing shows that the whole is valid JSON,
        // and the count of one shows that no system message goes along with the "Hi".
        const auto body = nlohmann::json::parse(probe.body);
        EXPECT_EQ(body["model"], "llama3");
        EXPECT_EQ(body["messages"].size(), 1u);
    }
}

TEST(StatusErrorTest, CarriesTheStatusTheWaitAndWhatTheServiceSaid) {
    struct Case {
        const char* name;
        HttpResponse response;
        std::string text;
        ErrorDetails details;
    };
    // Builds the expected details with each field given, so that a case also says which ones must
    // stay empty.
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
    // The numeric code 1302 is expected as the text "1302", so callers compare one type. The wait
    // header is found in lower case and in mixed case. A body that isn't JSON adds nothing to the
    // text, which is then just "status 502".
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
        // The text and the details can differ on purpose: a Retry-After date is shown in the text
        // as it came, while the details hold no number of seconds for it.
        EXPECT_EQ(error.text(), c.text);
        EXPECT_EQ(error.details(), c.details);
    }
}

}  // namespace
}  // namespace velnarod::ai
