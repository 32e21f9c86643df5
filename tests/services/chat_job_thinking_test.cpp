// A chat completion with a model that thinks before it answers, with a
// service whose account is empty or that limits requests for a while, and
// with what the exchange cost.

#include "ai/error_advice.h"
#include "driver_stream_fixture.h"

#include <chrono>
#include <string>
#include <vector>

namespace velnarod::ai {
namespace {

using namespace std::chrono_literals;

// A thought with a draft that must never become a cell.
const std::string kThoughts = "The user wants iris. A draft:\n```python\ndraft()\n```\nBetter not.";

// Runs chat exchanges against the fixture's server and checks what the driver makes of each
// answer. A test describes the next answer with reply(), then runs generate() or a ChatJob of its
// own, and compares the outcome with the partial answers and thoughts the fixture gathered, or
// with the server's request count. The fixture's collectors and the counter outlast a single
// exchange, so a test with several exchanges clears the first and compares the second with a value
// taken before.
TEST_F(DriverStreamTest, ReasoningIsKeptApartAndNeverParsed) {
    struct Case {
        const char* name;
        Json spec;
    };
    const std::vector<Case> cases = {
        {"reasoning_content in a stream", {{"reasoning", kThoughts}}},
        {"Ollama's reasoning in a stream",
         {{"reasoning", kThoughts}, {"reasoning_field", "reasoning"}}},
        {"a think block in a stream, cut mid-tag",
         {{"content", "<think>" + kThoughts + "</think>\n\n" + kReply}, {"event_chars", 3}}},
        {"reasoning_content in a plain reply", {{"reasoning", kThoughts}, {"ignore_stream", true}}},
        {"a think block in a plain reply",
         {{"content", "\n<think>\n" + kThoughts + "\n</think>\n" + kReply},
          {"ignore_stream", true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, the thoughts of an earlier case could satisfy the non-empty check of a
        // later one that delivered none.
        thoughts.clear();
        progress.clear();
        reply(c.spec);
        const auto content = generate(driver());
        ASSERT_TRUE(content.has_value()) << content.error().text();
        EXPECT_EQ(content->Cells, kCells);
        // Every partial answer is checked, not just the last, because a tag cut across events
        // could show for a moment. With three characters to an event, "<think>" arrives as "<th",
        // "ink" and the ">" with the text after it. Searching for "think>" finds the opening and
        // the closing tag alike.
        for (const std::string& answer : progress) {
            EXPECT_EQ(answer.find("draft"), std::string::npos) << answer;
            EXPECT_EQ(answer.find("think>"), std::string::npos) << answer;
        }
        if (!c.spec.contains("ignore_stream")) {
            ASSERT_FALSE(thoughts.empty());
            EXPECT_NE(thoughts.back().find("```python\ndraft()\n```"), std::string::npos);
            EXPECT_EQ(progress.back(), kReply);
        }
    }
}

TEST_F(DriverStreamTest, AReplyOfThoughtsAloneSaysTheModelOnlyThought) {
    // The thoughts come in a field of their own with the length limit reached, in a think block,
    // and in a plain reply. In the last two a lone newline is left beside the thoughts, and it
    // must not count as an answer.
    for (const Json& spec : {
             Json{{"reasoning", kThoughts}, {"content", ""}, {"finish_reason", "length"}},
             Json{{"content", "<think>" + kThoughts + "</think>\n"}},
             Json{{"reasoning", kThoughts}, {"content", "\n"}, {"ignore_stream", true}},
         }) {
        SCOPED_TRACE(spec.dump());
        reply(spec);
        const auto content = generate(driver());
        ASSERT_FALSE(content.has_value());
        EXPECT_TRUE(content.error().has(ErrorKind::ThoughtOnly)) << content.error().text();
        EXPECT_EQ(adviceFor(content.error()), (Advice{"advice.thoughtOnly", std::nullopt}));
    }
    // An empty reply of a model that did not think is no such failure.
    reply({{"content", ""}});
    const auto empty = generate(driver());
    ASSERT_TRUE(empty.has_value()) << empty.error().text();
    EXPECT_TRUE(empty->Cells.empty());
}

TEST_F(DriverStreamTest, AsksForUsageAndReadsItFromTheLastChunkOrThePlainReply) {
    for (const bool stream : {true, false}) {
        SCOPED_TRACE(stream ? "stream" : "plain");
        reply({{"usage", {1234, 5678}}, {"ignore_stream", !stream}});
        const auto content = generate(driver());
        ASSERT_TRUE(content.has_value()) << content.error().text();
        EXPECT_EQ(content->Cells, kCells);
        EXPECT_EQ(content->Usage, (TokenUsage{1234, 5678}));
        // The request asks for usage in both passes, as the driver cannot know beforehand that the
        // service will ignore streaming.
        EXPECT_EQ(sent().back()["stream_options"], (Json{{"include_usage", true}}));
    }
    // A service that does not say what it cost.
    reply({});
    const auto content = generate(driver());
    ASSERT_TRUE(content.has_value());
    // An unknown cost stays apart from a cost of zero tokens.
    EXPECT_EQ(content->Usage, std::nullopt);
}

TEST_F(DriverStreamTest, AnEmptyAccountIsNeverAskedAgain) {
    // Both bodies come with status 429, the same as a limit that soon lifts, so only the body can
    // tell the two apart.
    const std::vector<std::string> bodies = {
        R"({"error":{"code":"1113","message":"余额不足或无可用资源包,请充值。"}})",
        R"({"error":{"message":"You exceeded your current quota.","type":"insufficient_quota",)"
        R"("param":null,"code":"insufficient_quota"}})",
    };
    for (const std::string& body : bodies) {
        SCOPED_TRACE(body);
        // Retry-After invites a second try after one second; the request count below shows that it
        // is not taken up.
        reply({{"status", 429}, {"headers", {{"Retry-After", "1"}}}, {"body", body}});
        // If the count cannot be read, both reads give -1, and -1 is not -1 + 1, so the check
        // fails instead of passing by chance.
        const int before = server.requestCount().value_or(-1);
        const auto content = generate(driver());
        ASSERT_FALSE(content.has_value());
        EXPECT_EQ(server.requestCount().value_or(-1), before + 1);
        EXPECT_EQ(adviceFor(content.error()), (Advice{"advice.noBalance", std::nullopt}));
    }
}

TEST_F(DriverStreamTest, ALimitThatLiftsIsWaitedOutWithACountdown) {
    const Json limited = {{"status", 429},
                          {"headers", {{"Retry-After", "1"}}},
                          {"body", R"({"error":{"message":"Rate limit reached"}})"}};
    // The first request gets the 429 and the next one the reply, so success here needs a retry.
    reply({{"first", {limited}}, {"content", kReply}});
    services::ChatJob job(driver().notebookExchange("t", "en_US"), 30s);
    std::vector<int> countdown;
    QObject::connect(&job, &services::ChatJob::retryCountdown,
                     [&countdown](int seconds) { countdown.push_back(seconds); });
    const auto content = test::runToOutcome(job);
    ASSERT_TRUE(content.has_value()) << content.error().text();
    EXPECT_EQ(content->Cells, kCells);
    ASSERT_FALSE(countdown.empty());
    // A Retry-After of 1 may be rounded up or padded a little, so the first number shown may be 1
    // or 2.
    EXPECT_GE(countdown.front(), 1);
    EXPECT_LE(countdown.front(), 2);
}

TEST_F(DriverStreamTest, CancellingTheWaitSendsNothingMore) {
    reply({{"status", 429},
           {"headers", {{"Retry-After", "30"}}},
           {"body", R"({"error":{"message":"Rate limit reached"}})"}});
    const int before = server.requestCount().value_or(-1);
    services::ChatJob job(driver().notebookExchange("t", "en_US"), 60s);
    // The job is cancelled by its own countdown signal, so the cancel falls inside the wait and
    // not before the 429 has arrived.
    QObject::connect(&job, &services::ChatJob::retryCountdown, &job, &services::ChatJob::cancel);
    const auto started = Clock::now();
    job.start();
    ASSERT_TRUE(test::runUntilDone(job, 10s));
    EXPECT_TRUE(job.wasCancelled());
    // Ten seconds is well under the Retry-After of 30 and the job's limit of 60, so ending in time
    // means the wait was cut short.
    EXPECT_LT(Clock::now() - started, 10s);
    // The event loop keeps running for a moment, so that a request set off by the cancel would
    // reach the server before the count is read.
    test::runFor(200ms);
    EXPECT_EQ(server.requestCount().value_or(-1), before + 1);
}

}  // namespace
}  // namespace velnarod::ai
