// A chat completion over the network: the request on the wire, the reply's
// readings, the deadline, cancellation and the size limit.

#include "ai/chat_request.h"
#include "ai/driver.h"
#include "chat_job.h"
#include "event_loop.h"
#include "support/fake_openai_server.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace velnarod::ai {
namespace {

using services::ChatJob;

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* kKey = "sk-test-0123456789";
constexpr const char* kModel = "gpt-test";

Driver makeDriver(const std::string& apiBase) {
    auto driver = NewDriver("openai", kKey, apiBase, kModel);
    // An ASSERT macro returns without a value and cannot be used in a function that returns a
    // Driver, hence EXPECT.
    EXPECT_TRUE(driver.has_value());
    return *driver;
}

// The whole exchange for a notebook, within `deadline`.
Result<NotebookContent> generate(const Driver& driver, std::chrono::milliseconds deadline,
                                 const std::string& task = "t",
                                 const std::string& language = "en_US") {
    ChatJob job(driver.notebookExchange(task, language), deadline);
    // The loop may run ten seconds longer than the job, so that it is the job's own deadline that
    // ends a slow exchange and its error that is returned.
    return test::runToOutcome(job, deadline + 10s);
}

TEST(NewDriverTest, RefusesAnEmptyKeyBeforeAnEmptyModel) {
    struct Case {
        const char* key;
        const char* model;
        const char* error;
    };
    // The first case leaves both empty and gets the message about the key, which fixes the order
    // of the two checks.
    for (const Case& c :
         {Case{"", "", "API key cannot be empty"}, Case{"", "m", "API key cannot be empty"},
          Case{"k", "", "model name cannot be empty"}}) {
        const auto driver = NewDriver("openai", c.key, "", c.model);
        ASSERT_FALSE(driver.has_value());
        EXPECT_EQ(driver.error().text(), c.error);
    }
    // Neither the provider name nor the base address is required: both may be empty as long as
    // there is a key and a model.
    EXPECT_TRUE(NewDriver("", "k", "", "m").has_value());
    // A server on this computer may take no key.
    EXPECT_TRUE(NewDriver("local", "", "", "m").has_value());
}

class DriverTest : public testing::Test {
protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs against a
    // server that did not start.
    void SetUp() override { ASSERT_TRUE(server.started()) << server.started().error().text(); }

    // GoogleTest builds a new fixture for each test, so replies and request counts do not carry
    // over from one test to the next.
    test::FakeOpenAiServer server;
};

TEST_F(DriverTest, SendsTheChatCompletionRequest) {
    const Driver driver = makeDriver(server.apiBase());
    ASSERT_TRUE(server.replyWithContent(""));
    // Empty content still gives a value, with no cells, so the reply does not get in the way of
    // checking the request.
    ASSERT_TRUE(generate(driver, 10s, "a task").has_value());

    const auto head = server.lastHead();
    ASSERT_TRUE(head.has_value());
    EXPECT_TRUE(head->starts_with("POST /v1/chat/completions HTTP/1.1\r\n")) << *head;
    // Each header is searched for with the line breaks on both sides, so a longer value or a
    // longer header name ending alike does not match.
    for (const char* line : {"\r\nAuthorization: Bearer sk-test-0123456789\r\n",
                             "\r\nContent-Type: application/json; charset=utf-8\r\n",
                             "\r\nAccept: application/json; charset=utf-8\r\n"}) {
        EXPECT_NE(head->find(line), std::string::npos) << line << "\nin\n" << *head;
    }

    const auto body = server.lastBody();
    ASSERT_TRUE(body.has_value());
    // The beginning and the end are compared as raw text, because comparing parsed JSON would not
    // notice a changed order of members or another way of writing a number.
    EXPECT_TRUE(body->starts_with(
        R"({"model":"gpt-test","messages":[{"role":"system","content":"You are a professional )"
        R"(Python programmer specializing in Jupyter Notebook development for AI projects. )"
        R"(Generate complete, runnable Jupyter Notebook code based on user requirements. )"
        R"(Include necessary imports, data processing, model calls, and result )"
        R"(visualization."},{"role":"user","content":")"))
        << *body;
    // The members before stream_options are the same as ever, byte for byte.
    EXPECT_TRUE(body->ends_with(R"("}],"max_tokens":4000,"temperature":0.7,"stream":true,)"
                                R"("stream_options":{"include_usage":true}})"))
        << *body;
    // The prompt in between is compared after parsing, so the test need not repeat how its quotes
    // and line breaks are escaped.
    const auto sent = nlohmann::json::parse(*body);
    EXPECT_EQ(sent["messages"][1]["content"], driver.buildPrompt("a task", "en_US"));
}

TEST_F(DriverTest, BaseUrlEndingInSlashKeepsTheDoubleSlash) {
    ASSERT_TRUE(server.replyWithContent(""));
    // The base address is joined with "/chat/completions" as it stands: "/v1/" gives
    // "/v1//chat/completions". Trimming the slash would change the path a user's server sees.
    const Driver driver = makeDriver(server.apiBase() + "/");
    ASSERT_TRUE(generate(driver, 10s).has_value());
    const auto head = server.lastHead();
    ASSERT_TRUE(head.has_value());
    EXPECT_TRUE(head->starts_with("POST /v1//chat/completions HTTP/1.1\r\n")) << *head;
}

struct ReplyCase {
    const char* name;
    std::string spec;  // the fake server's reply
    // When this is set, the exchange has to fail with exactly this text and the cells are not
    // looked at; when it is empty, the cells are compared.
    std::optional<std::string> error;
    std::vector<Cell> cells;
};

TEST_F(DriverTest, ReadsTheFirstChoiceOrReportsWhyNot) {
    // The long body shows how an excerpt is made: carriage return and line feed become a space
    // each, and the text is cut at 80 characters. Here that is 70 dashes, 2 spaces and 8 equals
    // signs, followed by "...".
    const std::vector<ReplyCase> cases = {
        {"first of several choices wins",
         R"({"choices":["```python\nprint(1)\n```","```python\nprint(2)\n```"]})",
         std::nullopt,
         {Cell{"code", {"print(1)\n", ""}}}},
        {"empty content is no cells and no error", R"({"content":""})", std::nullopt, {}},
        {"null content reads as empty",
         R"({"body":"{\"choices\":[{\"message\":{\"content\":null}}]}"})",
         std::nullopt,
         {}},
        {"empty choices", R"({"body":"{\"choices\":[]}"})", "no response from API", {}},
        {"missing choices", R"({"body":"{\"id\":\"x\"}"})", "no response from API", {}},
        {"error status with the service's message",
         R"({"status":401,"body":"{\"error\":{\"message\":\"Incorrect API key provided\",)"
         R"(\"type\":\"invalid_request_error\"}}"})",
         "API call failed: status 401: Incorrect API key provided",
         {}},
        {"error status without a body",
         R"({"status":500,"body":""})",
         "API call failed: status 500",
         {}},
        {"body that is not JSON",
         R"({"body":"<html>gateway</html>","content_type":"text/html"})",
         "API call failed: invalid reply: not JSON: <html>gateway</html>",
         {}},
        {"long body that is not JSON, on one line",
         R"({"body":")" + std::string(70, '-') + R"(\r\n)" + std::string(70, '=') + R"("})",
         "API call failed: invalid reply: not JSON: " + std::string(70, '-') + "  " +
             std::string(8, '=') + "...",
         {}},
        {"JSON that is no object",
         R"({"body":"[1]"})",
         "API call failed: invalid reply: not a JSON object",
         {}},
        {"content of the wrong type",
         R"({"body":"{\"choices\":[{\"message\":{\"content\":42}}]}"})",
         "API call failed: invalid reply: content is not a string",
         {}},
    };
    const Driver driver = makeDriver(server.apiBase());
    for (const ReplyCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The spec replaces the reply of the case before, so one server and one driver serve the
        // whole table.
        ASSERT_TRUE(server.setReply(c.spec));
        const auto content = generate(driver, 10s);
        if (c.error) {
            ASSERT_FALSE(content.has_value());
            EXPECT_EQ(content.error().text(), *c.error);
        } else {
            ASSERT_TRUE(content.has_value()) << content.error().text();
            EXPECT_EQ(content->Cells, c.cells);
        }
    }
}

TEST_F(DriverTest, DeadlineEndsAStalledExchange) {
    // The server holds its answer back for far longer than the deadline, so only the deadline can
    // end the exchange.
    ASSERT_TRUE(server.setReply(R"({"delay":60})"));
    const Driver driver = makeDriver(server.apiBase());
    const auto begun = Clock::now();
    const auto content = generate(driver, 500ms);
    const auto took = Clock::now() - begun;

    ASSERT_FALSE(content.has_value());
    // The outermost message is the general one. The kind is looked up in the whole chain, and the
    // root holds the actual cause.
    EXPECT_EQ(content.error().message(), "API call failed");
    EXPECT_TRUE(content.error().has(ErrorKind::TimedOut)) << content.error().text();
    EXPECT_EQ(content.error().root().message(), "deadline exceeded");
    // The five seconds are slack for a busy machine; the bound is still far below the server's
    // delay of 60.
    EXPECT_LT(took, 500ms + 5s);
}

TEST_F(DriverTest, CancellationEndsTheExchangeAtOnce) {
    ASSERT_TRUE(server.setReply(R"({"delay":60})"));
    const Driver driver = makeDriver(server.apiBase());
    // Deadline and server delay are both 60 seconds, so neither can end the job before the cancel
    // does.
    ChatJob job(driver.notebookExchange("t", ""), 60s);
    int finished = 0;
    QObject::connect(&job, &ChatJob::finished, [&finished] { ++finished; });
    job.start();
    // Runs the event loop so that the request can get under way; start alone does not give the
    // network a turn.
    test::runFor(200ms);
    const auto begun = Clock::now();
    job.cancel();
    // The event loop does not run between the two time stamps, so the checks that follow require
    // cancel to finish the job before it returns.
    const auto took = Clock::now() - begun;

    ASSERT_TRUE(job.isDone());
    EXPECT_EQ(finished, 1);
    ASSERT_TRUE(job.failure());
    EXPECT_TRUE(job.wasCancelled());
    EXPECT_EQ(job.failure()->root().message(), "request cancelled");
    EXPECT_LT(took, 1s);
    // Nothing more is reported once cancelled.
    test::runFor(100ms);
    EXPECT_EQ(finished, 1);

    // A job cancelled before it starts sends nothing, and a second start does nothing.
    const auto before = server.requestCount();
    ASSERT_TRUE(before.has_value());
    ChatJob never(driver.notebookExchange("t", ""), 60s);
    never.cancel();
    // Cancelling a job that was not started gives it no outcome, so it does not count as done.
    EXPECT_FALSE(never.isDone());
    job.start();
    test::runFor(100ms);
    // A count that cannot be read becomes -1, which cannot equal the earlier number, so a failed
    // query does not pass for "nothing was sent".
    EXPECT_EQ(server.requestCount().value_or(-1), *before);
}

// Keeps every core busy while it lives, so that the event loop is often set
// aside halfway through what it does.
class BusyCores {
public:
    BusyCores() {
        // hardware_concurrency may return 0 when the number is unknown; at least two threads are
        // started in any case.
        for (unsigned i = 0; i < std::max(2u, std::thread::hardware_concurrency()); ++i) {
            // A jthread hands its own stop token to a function that accepts one, which is how the
            // loop learns that it has to end.
            spinners_.emplace_back([](std::stop_token stop) {
                while (!stop.stop_requested()) {
                }
            });
        }
    }

private:
    // No destructor is needed: destroying a jthread asks it to stop and then joins it, so the load
    // ends together with this object.
    std::vector<std::jthread> spinners_;
};

TEST_F(DriverTest, EveryCancellationEndsItsExchangeUnderLoad) {
    // The cancel comes at every step, from before the request goes out to the
    // wait for an answer; each one ends its job at once, exactly once.
    ASSERT_TRUE(server.setReply(R"({"delay":60})"));
    const Driver driver = makeDriver(server.apiBase());
    // Lives until the end of the test, so all rounds run under load.
    const BusyCores busy;
    for (int round = 0; round < 100; ++round) {
        ChatJob job(driver.notebookExchange("t", ""), 60s);
        int finished = 0;
        QObject::connect(&job, &ChatJob::finished, [&finished] { ++finished; });
        job.start();
        // The wait goes through 0, 5, 10 up to 35 milliseconds and starts over, so the 100 rounds
        // try each moment at least 12 times.
        test::runFor(std::chrono::milliseconds(5 * (round % 8)));
        job.cancel();
        ASSERT_TRUE(job.wasCancelled()) << "round " << round;
        // Gives events that are still queued a chance to run; a second finished signal would show
        // up in the count below.
        test::runFor(1ms);
        ASSERT_EQ(finished, 1) << "round " << round;
    }
}

TEST_F(DriverTest, ALargeReplyIsReadAwayFromTheWindowAndCancelsAlike) {
    // A reply this large is read on another thread: whenever the cancel comes,
    // before, during or after the reading, the job ends exactly once and can
    // be destroyed at once.
    ASSERT_TRUE(server.setReply(
        R"({"content":"```markdown\nbig\n```","ignore_stream":true,"pad_to":4194304})"));
    const Driver driver = makeDriver(server.apiBase());
    for (int round = 0; round < 12; ++round) {
        auto job = std::make_unique<ChatJob>(driver.notebookExchange("t", ""), 60s);
        int finished = 0;
        QObject::connect(job.get(), &ChatJob::finished, [&finished] { ++finished; });
        job->start();
        // From 0 to 220 milliseconds in steps of 20, so that the cancel can fall before, during or
        // after the reading.
        test::runFor(std::chrono::milliseconds(20 * round));
        job->cancel();
        ASSERT_TRUE(job->isDone()) << "round " << round;
        EXPECT_EQ(finished, 1) << "round " << round;
        // If the reply was read before the cancel came, the cancel changes nothing: the job keeps
        // its value, and finished is not sent a second time.
        if (!job->wasCancelled()) {
            EXPECT_EQ(job->value().Cells.size(), 1u) << "round " << round;
        }
        // Destroys the job without running the event loop in between, while its reading may still
        // be going on in the other thread.
        job.reset();
    }
}

TEST_F(DriverTest, RefusesAReplyBodyOver16MiB) {
    // 16777216 bytes. The limit itself is still accepted, and 16777217 is the first size refused.
    constexpr std::size_t limit = std::size_t{16} * 1024 * 1024;
    struct Case {
        std::size_t size;
        bool chunked;
        bool accepted;
    };
    const Driver driver = makeDriver(server.apiBase());
    // A sized reply can state its length in its head, but a chunked one does not, so there the
    // limit has to hold by counting what arrives. Both are tried at the limit and one byte above
    // it.
    for (const Case& c : {Case{limit, false, true}, Case{limit + 1, false, false},
                          Case{limit, true, true}, Case{limit + 1, true, false}}) {
        SCOPED_TRACE(testing::Message() << c.size << (c.chunked ? " chunked" : " sized"));
        ASSERT_TRUE(
            server.setReply(R"({"content":"```markdown\nbig\n```","ignore_stream":true,"pad_to":)" +
                            std::to_string(c.size) + (c.chunked ? R"(,"chunked":true})" : "}")));
        const auto content = generate(driver, 30s);
        if (c.accepted) {
            ASSERT_TRUE(content.has_value()) << content.error().text();
            EXPECT_EQ(content->Cells.size(), 1u);
        } else {
            ASSERT_FALSE(content.has_value());
            EXPECT_EQ(content.error().message(), "API call failed");
            // The kind is what code can act on, while the root message below is the text that
            // names the limit.
            EXPECT_TRUE(content.error().has(ErrorKind::TooLarge)) << content.error().text();
            EXPECT_EQ(content.error().root().message(), "reply body larger than 16 MiB");
        }
    }
}

}  // namespace
}  // namespace velnarod::ai
