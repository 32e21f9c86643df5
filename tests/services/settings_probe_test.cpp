// What the settings tab asks a service before saving: its model list and one
// token of a chat answer, with a key or, for a server on this computer,
// without one.

#include "ai/driver.h"
#include "ai/error_advice.h"
#include "ai/request_memory.h"
#include "connection_test_job.h"
#include "event_loop.h"
#include "model_list_job.h"
#include "support/fake_openai_server.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace velnarod::services {
namespace {

using Json = nlohmann::json;
using Models = std::vector<std::string>;

class SettingsProbeTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.started()) << server.started().error().text(); }

    bool headHas(const std::string& line) {
        const auto head = server.lastHead();
        return head && head->find("\r\n" + line) != std::string::npos;
    }

    test::FakeOpenAiServer server;
};

TEST_F(SettingsProbeTest, ListsTheServicesModelsWithTheKey) {
    ASSERT_TRUE(server.listModels({"llama3:8b", "qwen2.5:7b"}));
    ModelListJob job(server.apiBase(), "sk-list");
    const auto models = test::runToOutcome(job);
    ASSERT_TRUE(models) << models.error().text();
    EXPECT_EQ(*models, (Models{"llama3:8b", "qwen2.5:7b"}));
    const auto head = server.lastHead();
    ASSERT_TRUE(head);
    EXPECT_TRUE(head->starts_with("GET /v1/models HTTP/1.1\r\n")) << *head;
    EXPECT_TRUE(headHas("Authorization: Bearer sk-list\r\n")) << *head;
}

TEST_F(SettingsProbeTest, AFailedListSaysWhyWithAdvice) {
    ASSERT_TRUE(server.listModels({}, 401));
    ModelListJob job(server.apiBase(), "sk-wrong");
    const auto models = test::runToOutcome(job);
    ASSERT_FALSE(models);
    EXPECT_EQ(models.error().details().httpStatus, 401);
    EXPECT_EQ(ai::adviceFor(models.error())->key, "advice.checkApiKey");
}

TEST_F(SettingsProbeTest, TestRequestAsksForOneTokenAndTakesItsTime) {
    ASSERT_TRUE(server.setReply(R"({"content":"H","delay":0.2})"));
    ConnectionTestJob job(server.apiBase(), "sk-test", "gpt-test");
    const auto elapsed = test::runToOutcome(job);
    ASSERT_TRUE(elapsed) << elapsed.error().text();
    EXPECT_GE(elapsed->count(), 200);
    const auto body = server.lastBody();
    ASSERT_TRUE(body);
    const auto sent = nlohmann::json::parse(*body);
    EXPECT_EQ(sent["model"], "gpt-test");
    EXPECT_EQ(sent["max_tokens"], 1);
    EXPECT_EQ(sent["stream"], true) << "as a generation asks";
    EXPECT_TRUE(headHas("Authorization: Bearer sk-test\r\n"));
}

// The test asks as the generation would, and adapts as it does: a model that
// refuses a parameter is asked again without it, and the generations that
// follow ask right the first time.
TEST_F(SettingsProbeTest, TestAdaptsAsAGenerationDoesAndTheGenerationLearns) {
    struct Case {
        const char* model;
        ai::RequestShape remembered;  // before the test
        Json spec;
        int requests;
        Json last;  // members of the answered request; null: absent
    };
    const Json nothing;
    const std::vector<Case> cases = {
        {"o-probe",
         {},
         {{"refuse", {"max_tokens", "temperature"}}},
         3,
         {{"max_completion_tokens", 1}, {"max_tokens", nothing}, {"temperature", nothing}}},
        {"qwen3-probe",
         {.stream = false},
         {{"refuse", {"enable_thinking"}}},
         2,
         {{"enable_thinking", false}, {"stream", nothing}, {"max_tokens", 1}}},
        // What a generation learned, the test asks at once.
        {"qwen3-probe-learned",
         {.stream = false, .thinkingOff = true},
         {{"refuse", {"stream", "enable_thinking"}}},
         1,
         {{"enable_thinking", false}, {"stream", nothing}, {"max_tokens", 1}}},
        {"glm-probe-named",
         {},
         {{"refuse", {"temperature"}}, {"refuse_by", "bigmodel"}},
         2,
         {{"temperature", nothing}, {"stream_options", {{"include_usage", true}}}}},
        {"glm-probe-bare",
         {},
         {{"refuse", {"stream_options"}}, {"refuse_by", "bigmodel_bare"}, {"refuse_code", "1214"}},
         2,
         {{"temperature", nothing}, {"stream_options", nothing}, {"max_tokens", 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        ai::rememberShape(server.apiBase(), c.model, c.remembered);
        Json spec = c.spec;
        spec["content"] = "H";
        ASSERT_TRUE(server.setReply(spec.dump()));
        const int before = server.requestCount().value_or(-1);
        ConnectionTestJob job(server.apiBase(), "sk-test", c.model);
        const auto elapsed = test::runToOutcome(job);
        ASSERT_TRUE(elapsed) << elapsed.error().text();
        EXPECT_EQ(server.requestCount().value_or(-1) - before, c.requests);
        const auto sent = Json::parse(server.lastBody().value_or("{}"));
        for (const auto& [member, value] : c.last.items()) {
            EXPECT_EQ(sent.value(member, Json()), value) << member;
        }
        // The generation starts from what the test learned.
        const ai::ChatExchange generation(server.apiBase(), "sk-test", c.model, "a task");
        const auto asked = Json::parse(generation.request().body);
        for (const auto& [member, value] : c.last.items()) {
            if (member != "max_tokens" && member != "max_completion_tokens") {
                EXPECT_EQ(asked.value(member, Json()), value) << member;
            }
        }
        EXPECT_EQ(asked.contains("max_completion_tokens"), sent.contains("max_completion_tokens"));
    }
}

// BigModel's own bare 1210 answered slowly, then the cautious request
// quickly: the time shown is the answered request's.
TEST_F(SettingsProbeTest, TheTimeIsThatOfTheAnsweredRequest) {
    const Json bare = {
        {"status", 400},
        {"delay", 0.8},
        {"body", R"({"error":{"code":"1210","message":"API 调用参数有误，请检查文档。"}})"}};
    ASSERT_TRUE(server.setReply(Json{{"first", {bare}}, {"content", "H"}, {"delay", 0.1}}.dump()));
    ConnectionTestJob job(server.apiBase(), "sk-test", "glm-probe-slow");
    const auto elapsed = test::runToOutcome(job);
    ASSERT_TRUE(elapsed) << elapsed.error().text();
    EXPECT_GE(elapsed->count(), 100);
    EXPECT_LT(elapsed->count(), 800) << "the refused request's time is not counted";
}

// An empty account is said at once, never asked again; a wrong parameter
// that the cautious request keeps is said after that one more request.
TEST_F(SettingsProbeTest, WhatAdaptingCannotMendIsShownWithItsAdvice) {
    struct Case {
        const char* model;
        Json spec;
        int requests;
        const char* text;
        const char* advice;
    };
    const std::vector<Case> cases = {
        {"glm-probe-empty",
         {{"status", 429},
          {"body", R"({"error":{"code":"1113","message":"您的账户已欠费，请充值后重试。"}})"}},
         1,
         "API call failed: status 429: 您的账户已欠费，请充值后重试。",
         "advice.noBalance"},
        {"gpt-probe-empty",
         {{"status", 429},
          {"body",
           R"({"error":{"code":"insufficient_quota","message":"You exceeded your current quota"}})"}},
         1,
         "API call failed: status 429: You exceeded your current quota",
         "advice.noBalance"},
        {"glm-probe-stubborn",
         {{"refuse", {"max_tokens"}}, {"refuse_by", "bigmodel_bare"}},
         2,
         "API call failed: status 400: API 调用参数有误，请检查文档。",
         "advice.wrongParameters"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        ASSERT_TRUE(server.setReply(c.spec.dump()));
        const int before = server.requestCount().value_or(-1);
        ConnectionTestJob job(server.apiBase(), "sk-test", c.model);
        const auto elapsed = test::runToOutcome(job);
        ASSERT_FALSE(elapsed);
        EXPECT_EQ(server.requestCount().value_or(-1) - before, c.requests);
        EXPECT_EQ(elapsed.error().text(), c.text);
        EXPECT_EQ(ai::adviceFor(elapsed.error())->key, c.advice);
    }
}

TEST_F(SettingsProbeTest, AFailedTestCarriesTheStatusForTheAdvice) {
    ASSERT_TRUE(
        server.setReply(R"({"status":404,"body":"{\"error\":{\"message\":\"no such model\"}}"})"));
    ConnectionTestJob job(server.apiBase(), "sk-test", "gpt-missing");
    const auto elapsed = test::runToOutcome(job);
    ASSERT_FALSE(elapsed);
    EXPECT_EQ(elapsed.error().text(), "API call failed: status 404: no such model");
    EXPECT_EQ(ai::adviceFor(elapsed.error())->key, "advice.checkApiBase");
}

// The server refuses any request that carries a key: an empty key must send
// no Authorization header at all.
TEST_F(SettingsProbeTest, AnEmptyKeySendsNoAuthorization) {
    // Under wine one server serves the whole suite: set what this test needs
    // and put the mode back at the end.
    ASSERT_TRUE(server.setReply(R"({"content":"H"})"));
    ASSERT_TRUE(server.requireNoKey());
    ASSERT_TRUE(server.listModels({"phi3"}));
    ModelListJob list(server.apiBase(), "");
    EXPECT_EQ(test::runToOutcome(list).value_or(Models{}), Models{"phi3"});
    ConnectionTestJob probe(server.apiBase(), "", "phi3");
    EXPECT_TRUE(test::runToOutcome(probe));
    EXPECT_FALSE(headHas("Authorization:"));

    // The mode is real: a key is turned away.
    ModelListJob keyed(server.apiBase(), "sk-extra");
    const auto refused = test::runToOutcome(keyed);
    ASSERT_TRUE(server.requireNoKey(false));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().details().httpStatus, 401);
}

}  // namespace
}  // namespace velnarod::services
