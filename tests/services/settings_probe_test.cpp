// What the settings tab asks a service before saving: its model list and one
// token of a chat answer, with a key or, for a server on this computer,
// without one.

#include "ai/error_advice.h"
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
    EXPECT_FALSE(sent.contains("stream"));
    EXPECT_TRUE(headHas("Authorization: Bearer sk-test\r\n"));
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
