// A chat completion against a service that streams its reply, refuses
// parameters, limits requests and sends broken text.

#include "ai/error_advice.h"
#include "driver_stream_fixture.h"

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace velnarod::ai {
namespace {

using namespace std::chrono_literals;

TEST_F(DriverStreamTest, ReadsTheStreamWhateverSizeItsPiecesHave) {
    // The shapes run from one character per event, written in the smallest pieces, to events of up
    // to 4096 characters. Small writes let a read end in the middle of a line, so the reader has
    // to join what belongs together.
    const Json shapes[] = {
        {{"event_chars", 1}, {"write_size", 1}},
        {{"event_chars", 5}, {"write_size", Json::array({1, 100})}},
        {{"event_chars", 4096}},
    };
    for (const Json& shape : shapes) {
        SCOPED_TRACE(shape.dump());
        // The recorded texts must not carry over: the previous shape ended with the whole reply,
        // and the first short text of the next one would not start with it.
        progress.clear();
        reply(shape);
        const auto content = generate(driver());
        ASSERT_TRUE(content.has_value()) << content.error().text();
        EXPECT_EQ(content->Cells, kCells);
        EXPECT_FALSE(content->CutOff);
        ASSERT_FALSE(progress.empty());
        EXPECT_EQ(progress.back(), kReply);
        // Compares each text with the one before it, from the second on. An unchanged text passes
        // too; a text that shrinks or is rewritten does not.
        for (std::size_t i = 1; i < progress.size(); ++i) {
            ASSERT_TRUE(progress[i].starts_with(progress[i - 1])) << "the text only grows";
        }
        // The count covers what came over the wire, where event framing surrounds the text, so it
        // has to exceed the length of the reply alone.
        EXPECT_GT(bytes, kReply.size());
    }
    EXPECT_EQ(sent().back()["stream"], true);
}

TEST_F(DriverStreamTest, PlainJsonOrAStreamWithoutDoneIsACompleteReply) {
    // Some servers answer a streaming request as if it were not one, or end
    // the stream after the finish reason without "[DONE]".
    for (const Json& spec : {Json{{"ignore_stream", true}}, Json{{"done", false}}}) {
        SCOPED_TRACE(spec.dump());
        reply(spec);
        const auto content = generate(driver());
        ASSERT_TRUE(content.has_value()) << content.error().text();
        EXPECT_EQ(content->Cells, kCells);
        // The finish reason alone is enough to call a reply complete. Only when "[DONE]" and the
        // finish reason are both missing does the next test expect CutOff.
        EXPECT_FALSE(content->CutOff);
    }
}

TEST_F(DriverStreamTest, AReplyWhoseEndIsMissingKeepsItsCompleteBlocks) {
    // Cuts the reply just before "## Result", which leaves a fence open. The block that was begun
    // is dropped, so only the first two cells are expected.
    const std::string open = kReply.substr(0, kReply.find("## Result"));
    const std::vector<Cell> firstTwo(kCells.begin(), kCells.begin() + 2);
    struct Case {
        const char* name;
        Json spec;
        std::vector<Cell> cells;
    };
    const std::vector<Case> cases = {
        {"token limit in the stream", {{"finish_reason", "length"}}, kCells},
        {"token limit in plain JSON",
         {{"ignore_stream", true},
          {"body", R"({"choices":[{"message":{"content":"```python\nx\n```"},)"
                   R"("finish_reason":"length"}]})"}},
         {Cell{"code", {"x\n", ""}}}},
        {"stream closed without finish reason or [DONE]",
         {{"done", false}, {"finish_reason", nullptr}},
         kCells},
        {"connection broken part-way", {{"cut_after", 900}, {"event_chars", 4}}, {}},
        {"open fence at the end", {{"content", open}}, firstTwo},
        {"open fence in plain JSON", {{"content", open}, {"ignore_stream", true}}, firstTwo},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reply(c.spec);
        const auto content = generate(driver());
        // A reply that was cut off still counts as a result and not as an error; only the CutOff
        // flag tells the caller that something may be missing.
        ASSERT_TRUE(content.has_value()) << content.error().text();
        EXPECT_TRUE(content->CutOff);
        // An empty list means that the cells are not checked, not that none are expected. Where
        // the broken connection cuts the text decides how many blocks are complete, so that case
        // checks only the flag.
        if (!c.cells.empty()) {
            EXPECT_EQ(content->Cells, c.cells);
        }
    }
}

// The counterpart of the cut-off replies above: when the stream ends or breaks before any answer
// text has come, there is nothing to keep and the exchange fails. An error object inside the
// stream also fails it, although the HTTP status was fine.
TEST_F(DriverStreamTest, FailuresInsideOrBeforeTheStream) {
    struct Case {
        const char* name;
        Json spec;
        const char* error;
    };
    const std::vector<Case> cases = {
        {"error object in the stream",
         {{"stream_error", {{"message", "The server is overloaded"}, {"type", "server_error"}}}},
         "API call failed: The server is overloaded"},
        {"ended before any answer",
         {{"content", ""}, {"done", false}, {"finish_reason", nullptr}},
         "API call failed: the reply ended before any answer"},
        // A transport error, or (WinHTTP under wine) an early end.
        {"broken before any answer", {{"cut_after", 20}}, "API call failed: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reply(c.spec);
        const auto content = generate(driver());
        ASSERT_FALSE(content.has_value());
        // Only the beginning is compared, because the wording after "API call failed: " differs
        // between transports in the last case. A text shorter than the expected one gives a
        // shorter substring and so fails the comparison.
        EXPECT_EQ(content.error().text().substr(0, std::string(c.error).size()), c.error)
            << content.error().text();
    }
}

TEST_F(DriverStreamTest, ARefusedParameterIsAdaptedOnceAndRemembered) {
    struct Case {
        const char* model;
        Json spec;
        int requests;  // in the first generation
        Json last;     // members of the request that was answered; null: absent
    };
    // A null Json. In the expected members it stands for "not sent", which the check below gets by
    // reading an absent member as null.
    const Json nothing;
    const std::vector<Case> cases = {
        {"m-tokens",
         {{"refuse", {"max_tokens"}}},
         2,
         {{"max_completion_tokens", 16384}, {"max_tokens", nothing}, {"temperature", 0.7}}},
        {"m-tokens-by-message",
         {{"refuse", {"max_tokens"}}, {"refuse_by", "message"}},
         2,
         {{"max_completion_tokens", 16384}, {"max_tokens", nothing}}},
        {"m-temperature",
         {{"refuse", {"temperature"}}},
         2,
         {{"temperature", nothing}, {"max_tokens", 4000}}},
        {"m-both",
         {{"refuse", {"max_tokens", "temperature"}}},
         3,
         {{"max_completion_tokens", 16384}, {"temperature", nothing}, {"stream", true}}},
        {"m-stream",
         {{"refuse", {"stream"}}, {"refuse_by", "message"}},
         2,
         {{"stream", nothing}, {"max_tokens", 4000}, {"temperature", 0.7}}},
        {"m-no-stream-options",
         {{"refuse", {"stream_options"}}, {"usage", {3, 4}}},
         2,
         {{"stream_options", nothing}, {"stream", true}, {"max_tokens", 4000}}},
        // BigModel names the parameter in its message, with a code of its own.
        {"glm-bigmodel-temperature",
         {{"refuse", {"temperature"}}, {"refuse_by", "bigmodel"}},
         2,
         {{"temperature", nothing}, {"max_tokens", 4000}, {"stream", true}}},
        // Often BigModel only says that some parameter is wrong: it is asked
        // once more without what it dislikes, the answer budget kept.
        {"glm-bare-1210",
         {{"refuse", {"temperature"}}, {"refuse_by", "bigmodel_bare"}},
         2,
         {{"temperature", nothing},
          {"stream_options", nothing},
          {"max_tokens", 4000},
          {"stream", true}}},
        {"glm-bare-1214",
         {{"refuse", {"stream_options"}}, {"refuse_by", "bigmodel_bare"}, {"refuse_code", "1214"}},
         2,
         {{"temperature", nothing}, {"stream_options", nothing}, {"max_tokens", 4000}}},
        // DashScope's Qwen3 thinks unless told not to, which it must be when
        // it is not streamed.
        {"qwen-dashscope",
         {{"refuse", {"stream", "enable_thinking"}}},
         3,
         {{"enable_thinking", false}, {"stream", nothing}, {"stream_options", nothing}}},
    };
    // One server may serve the whole suite (under wine): count from here.
    int before = static_cast<int>(sent().size());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        reply(c.spec);
        // The first generation finds out what the model refuses, and the second has to use it from
        // the start. For "m-both" that is three requests, two refused and one answered, and then a
        // single one.
        for (int generation = 0; generation < 2; ++generation) {
            const auto content = generate(driver(c.model));
            ASSERT_TRUE(content.has_value()) << content.error().text();
            EXPECT_EQ(content->Cells, kCells);
            // Read anew after each generation, since the server's list grows; "before" then moves
            // on so that the next count covers one generation only.
            const auto bodies = sent();
            ASSERT_EQ(static_cast<int>(bodies.size()) - before, generation == 0 ? c.requests : 1);
            before = static_cast<int>(bodies.size());
            for (const auto& [member, value] : c.last.items()) {
                // The default is null, so an absent member equals the expected null. Only the last
                // body is looked at, which is the one that was answered.
                EXPECT_EQ(bodies.back().value(member, Json()), value) << member;
            }
        }
    }
    // Another model on the same service is asked as usual.
    reply({});
    // What was learned belongs to the model and not to the service: this model still sends
    // max_tokens, although others at the same address had it refused.
    ASSERT_TRUE(generate(driver("m-other")).has_value());
    EXPECT_EQ(sent().back()["max_tokens"], 4000);
}

TEST_F(DriverStreamTest, AServiceThatRefusesWhatWasAdaptedIsNotAskedForever) {
    // This body is sent whatever the request holds, so max_tokens is still refused after it has
    // been replaced.
    reply({{"status", 400}, {"body", R"({"error":{"message":"no","param":"max_tokens"}})"}});
    const int before = server.requestCount().value_or(-1);
    const auto content = generate(driver("m-stubborn"));
    ASSERT_FALSE(content.has_value());
    EXPECT_EQ(content.error().text(), "API call failed: status 400: no");
    // One request as usual and one adapted, then the service's error is passed on. If the count
    // could not be read, both sides would start from -1 and differ by 2, so the check fails
    // instead of passing by accident.
    EXPECT_EQ(server.requestCount().value_or(-1), before + 2);
}

// What the cautious shape keeps cannot be mended by asking again: the
// error, with its advice, after one more request, and the next generation
// goes straight to the cautious shape.
TEST_F(DriverStreamTest, ABareWrongParameterThatStaysIsShownWithItsAdvice) {
    reply({{"refuse", {"max_tokens"}}, {"refuse_by", "bigmodel_bare"}});
    const int before = static_cast<int>(sent().size());
    auto content = generate(driver("glm-bare-stubborn"));
    ASSERT_FALSE(content.has_value());
    EXPECT_EQ(content.error().text(),
              "API call failed: status 400: API 调用参数有误，请检查文档。");
    // The advice has no number of seconds here, unlike the one for a rate limit.
    EXPECT_EQ(adviceFor(content.error()), (Advice{"advice.wrongParameters", std::nullopt}));
    auto bodies = sent();
    ASSERT_EQ(static_cast<int>(bodies.size()) - before, 2);
    // The second request has dropped the temperature but kept its max_tokens of 4000, the very
    // parameter this server refuses, so asking a third time would change nothing.
    EXPECT_EQ(bodies.back().value("temperature", Json()), Json());
    EXPECT_EQ(bodies.back()["max_tokens"], 4000);

    content = generate(driver("glm-bare-stubborn"));
    ASSERT_FALSE(content.has_value());
    bodies = sent();
    // Three in all since the start, so the second generation sent just one request. Its missing
    // stream_options show that it was already the cautious shape.
    ASSERT_EQ(static_cast<int>(bodies.size()) - before, 3);
    EXPECT_EQ(bodies.back().value("stream_options", Json()), Json());
}

TEST_F(DriverStreamTest, ALimitedServiceIsAskedTwiceMoreThenSaysHowLongToWait) {
    reply({{"status", 429},
           {"headers", {{"Retry-After", "1"}}},
           {"body", R"({"error":{"message":"Rate limit reached"}})"}});
    const int before = server.requestCount().value_or(-1);
    // Taken before the exchange starts, so the time measured below includes the waits between the
    // attempts.
    const auto started = Clock::now();
    const auto content = generate(driver());
    ASSERT_FALSE(content.has_value());
    // The first attempt plus kMaxRetries further ones.
    EXPECT_EQ(server.requestCount().value_or(-1), before + 1 + kMaxRetries);
    // Only a lower bound: each retry has to wait at least the one second of Retry-After, while a
    // slow machine may take longer.
    EXPECT_GE(Clock::now() - started, kMaxRetries * 1s) << "each retry waits as told";
    EXPECT_EQ(content.error().text(),
              "API call failed: status 429 (Retry-After: 1): Rate limit reached");
    // The status error lies beneath the "API call failed" wrapper, so it is searched for in the
    // chain. The null check has to be fatal, because the pointer is used right after it.
    const Error* status = content.error().find(ErrorKind::HttpStatus);
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->details().httpStatus, 429);
    EXPECT_EQ(status->details().retryAfterSeconds, 1);
    EXPECT_EQ(status->details().serviceMessage, "Rate limit reached");
    // The 1 is the Retry-After value, carried into the advice so that the user can be told how
    // long to wait.
    EXPECT_EQ(adviceFor(content.error()), (Advice{"advice.rateLimited", 1}));
}

TEST_F(DriverStreamTest, InvalidUtf8BecomesReplacementCharacters) {
    const std::string fffd = "\xEF\xBF\xBD";
    // A Json string with broken UTF-8 cannot be dumped, so the spec holds the marker BAD and, in
    // hex, the bytes that take its place. E4 B8 is the start of a three-byte character whose last
    // byte is missing.
    const Json replace = Json::array({Json::array({"BAD", "e4b8"})});
    // The broken bytes are sent once inside a stream event and once in a plain JSON body, as the
    // two are read in different ways.
    for (const bool stream : {true, false}) {
        SCOPED_TRACE(stream ? "in an event" : "in the whole body");
        reply({{"content", "```python\nprint('BAD')\n```"},
               {"replace", replace},
               {"ignore_stream", !stream}});
        const auto content = generate(driver());
        ASSERT_TRUE(content.has_value()) << content.error().text();
        // Each of the two stray bytes becomes one U+FFFD, so two are expected and the quotes
        // around them survive.
        EXPECT_EQ(content->Cells,
                  (std::vector<Cell>{Cell{"code", {"print('" + fffd + fffd + "')\n", ""}}}));
    }
}

TEST_F(DriverStreamTest, CancellingPartWayKeepsNothing) {
    // Small writes with a pause between them keep the reply under way long enough for the cancel
    // to come before its end.
    reply({{"write_size", 64}, {"pause", 0.2}});
    services::ChatJob job(driver().notebookExchange("t", "en_US"), 30s);
    // Sender and receiver are the same object on one thread, so cancel runs directly inside the
    // job's own signal. The job has to stand being ended in the middle of reporting its progress.
    QObject::connect(&job, &services::ChatJob::answerGrew, &job, &services::ChatJob::cancel);
    job.start();
    // Far below the job's deadline of 30 seconds, so a job that ignored the cancel would fail here
    // and not end by timing out.
    ASSERT_TRUE(test::runUntilDone(job, 5s));
    ASSERT_TRUE(job.failure());
    EXPECT_TRUE(job.wasCancelled());
    EXPECT_EQ(job.failure()->root().message(), "request cancelled");
}

}  // namespace
}  // namespace velnarod::ai
