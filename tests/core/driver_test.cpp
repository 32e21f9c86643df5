/*
 * Runs the driver against a fake service on this computer and checks both what it sends and what
 * it makes of the answer. A test sets the server's next reply, calls GenerateNotebookContent with
 * a Context holding a deadline and a stop token, then looks at the result or at the request the
 * server recorded. The reply has to be set before the call, and it can be replaced between calls
 * to the same driver. The later tests cover exchanges that must end early: by deadline, by
 * cancellation, also on a loaded machine, and by the size of the reply.
 */
#include "ai/chat_request.h"
#include "ai/driver.h"
#include "support/fake_openai_server.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace velnarod::ai {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The header test spells this key out in full, so the two must be changed together.
constexpr const char* kKey = "sk-test-0123456789";
constexpr const char* kModel = "gpt-test";

// EXPECT_ is used because googletest's ASSERT_ macros return without a value and can't stand in a
// function that returns one.
Driver makeDriver(const std::string& apiBase) {
    auto driver = NewDriver("openai", kKey, apiBase, kModel);
    EXPECT_TRUE(driver.has_value());
    return *driver;
}

// The time starts to run when this is called, not when the request goes out. Calling it in the
// argument list of an exchange keeps the two close together. The default stop token can't be
// triggered.
Context within(Clock::duration d, std::stop_token stop = {}) {
    return Context{Clock::now() + d, std::move(stop)};
}

TEST(NewDriverTest, RefusesAnEmptyKeyBeforeAnEmptyModel) {
    struct Case {
        const char* key;
        const char* model;
        const char* error;
    };
    // With both empty the key is the one reported, which fixes the order of the checks.
    for (const Case& c :
         {Case{"", "", "API key cannot be empty"}, Case{"", "m", "API key cannot be empty"},
          Case{"k", "", "model name cannot be empty"}}) {
        const auto driver = NewDriver("openai", c.key, "", c.model);
        ASSERT_FALSE(driver.has_value());
        EXPECT_EQ(driver.error().text(), c.error);
    }
    // An empty provider name and an empty base URL are accepted, unlike an empty key or model.
    EXPECT_TRUE(NewDriver("", "k", "", "m").has_value());
}

TEST(ChatRequestTest, EmptyBaseUrlGoesToTheDefaultEndpoint) {
    EXPECT_EQ(buildChatRequest("", "k", "m", "p").url,
              "https://api.openai.com/v1/chat/completions");
}

class DriverTest : public testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so the tests can use the server's
    // address without checking it again.
    void SetUp() override { ASSERT_TRUE(server.started()) << server.started().error().text(); }

    // googletest makes a new fixture for each test, so replies and request counts don't carry over
    // from one test to the next.
    test::FakeOpenAiServer server;
};

TEST_F(DriverTest, SendsTheChatCompletionRequest) {
    const Driver driver = makeDriver(server.apiBase());
    // An empty answer is enough, as this test is about the request and an empty content is not an
    // error.
    ASSERT_TRUE(server.replyWithContent(""));
    ASSERT_TRUE(driver.GenerateNotebookContent(within(10s), "a task", "en_US").has_value());

    const auto head = server.lastHead();
    ASSERT_TRUE(head.has_value());
    EXPECT_TRUE(head->starts_with("POST /v1/chat/completions HTTP/1.1\r\n")) << *head;
    // The line break on both sides makes these whole header lines, so a longer value or a name
    // that merely ends the same way doesn't match.
    for (const char* line : {"\r\nAuthorization: Bearer sk-test-0123456789\r\n",
                             "\r\nContent-Type: application/json; charset=utf-8\r\n",
                             "\r\nAccept: application/json; charset=utf-8\r\n"}) {
        EXPECT_NE(head->find(line), std::string::npos) << line << "\nin\n" << *head;
    }

    const auto body = server.lastBody();
    ASSERT_TRUE(body.has_value());
    // The start is compared as text, up to the opening quote of the user's message, because
    // parsing would hide the order of the members.
    EXPECT_TRUE(body->starts_with(
        R"({"model":"gpt-test","messages":[{"role":"system","content":"You are a professional )"
        R"(Python programmer specializing in Jupyter Notebook development for AI projects. )"
        R"(Generate complete, runnable Jupyter Notebook code based on user requirements. )"
        R"(Include necessary imports, data processing, model calls, and result )"
        R"(visualization."},{"role":"user","content":")"))
        << *body;
    EXPECT_TRUE(body->ends_with(R"("}],"max_tokens":4000,"temperature":0.7,"stream":true})"))
        << *body;
    // The user's message is compared after parsing, so the escaping of the prompt is undone first
    // and the test needs no copy of its wording.
    const auto sent = nlohmann::json::parse(*body);
    EXPECT_EQ(sent["messages"][1]["content"], driver.buildPrompt("a task", "en_US"));
}

TEST_F(DriverTest, BaseUrlEndingInSlashKeepsTheDoubleSlash) {
    ASSERT_TRUE(server.replyWithContent(""));
    // The base URL is joined as it was given, so its own slash and the one of the path both show
    // in the request line.
    const Driver driver = makeDriver(server.apiBase() + "/");
    ASSERT_TRUE(driver.GenerateNotebookContent(within(10s), "t", "en_US").has_value());
    const auto head = server.lastHead();
    ASSERT_TRUE(head.has_value());
    EXPECT_TRUE(head->starts_with("POST /v1//chat/completions HTTP/1.1\r\n")) << *head;
}

struct ReplyCase {
    const char* name;
    std::string spec;  // the fake server's reply
    // No value means that the call must succeed, and then the cells are compared. With an error
    // the cells are not looked at.
    std::optional<std::string> error;
    std::vector<Cell> cells;
};

TEST_F(DriverTest, ReadsTheFirstChoiceOrReportsWhyNot) {
    // The long body shows how an unreadable reply is quoted: the carriage return and the newline
    // become two blanks, and the quote stops after 80 characters, here 70 dashes, 2 blanks and 8
    // equals signs, followed by dots. An empty content and a null one are both a success without
    // cells, while a number in that place is an error.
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
        ASSERT_TRUE(server.setReply(c.spec));
        const auto content = driver.GenerateNotebookContent(within(10s), "t", "en_US");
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
    // The reply is held back far longer than the deadline, so an early end can't come from the
    // server's answer.
    ASSERT_TRUE(server.setReply(R"({"delay":60})"));
    const Driver driver = makeDriver(server.apiBase());
    const auto begun = Clock::now();
    const auto content = driver.GenerateNotebookContent(within(500ms), "t", "en_US");
    const auto took = Clock::now() - begun;

    ASSERT_FALSE(content.has_value());
    // The outer message says which step failed and the root says why. A caller that must tell a
    // timeout from a cancellation has to look at the root.
    EXPECT_EQ(content.error().message(), "API call failed");
    EXPECT_EQ(content.error().root().message(), "deadline exceeded");
    // The 5 seconds are slack for a slow machine; the bound still lies far below the server's
    // delay of 60.
    EXPECT_LT(took, 500ms + 5s);
}

TEST_F(DriverTest, CancellationEndsTheExchangeAtOnce) {
    ASSERT_TRUE(server.setReply(R"({"delay":60})"));
    const Driver driver = makeDriver(server.apiBase());
    std::stop_source stop;
    // The thread uses the stop source by reference. It is declared after it and so is destroyed
    // first, and a jthread joins when destroyed, so the source outlives its use.
    std::jthread canceller([&stop] {
        std::this_thread::sleep_for(200ms);
        stop.request_stop();
    });
    const auto begun = Clock::now();
    const auto content = driver.GenerateNotebookContent(within(60s, stop.get_token()), "t", "");
    const auto took = Clock::now() - begun;

    ASSERT_FALSE(content.has_value());
    EXPECT_EQ(content.error().message(), "API call failed");
    EXPECT_EQ(content.error().root().message(), "request cancelled");
    // Both the deadline and the server's delay are 60 seconds, so an end within 10 can be due to
    // the cancellation alone.
    EXPECT_LT(took, 10s);

    // Already cancelled: nothing goes out.
    const auto before = server.requestCount();
    // The count is taken before the second call because the first exchange may already have
    // reached the server.
    ASSERT_TRUE(before.has_value());
    const auto again = driver.GenerateNotebookContent(within(60s, stop.get_token()), "t", "");
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(again.error().root().message(), "request cancelled");
    // If the count can't be read, -1 stands in for it, which no real count equals, so the check
    // fails instead of passing unnoticed.
    EXPECT_EQ(server.requestCount().value_or(-1), *before);
}

// Keeps every core busy while it lives, so that a thread is often set aside
// halfway through what it does.
class BusyCores {
public:
    BusyCores() {
        // hardware_concurrency may return 0 when the number is unknown; the lower bound of 2 still
        // gives some load then.
        for (unsigned i = 0; i < std::max(2u, std::thread::hardware_concurrency()); ++i) {
            spinners_.emplace_back([](std::stop_token stop) {
                while (!stop.stop_requested()) {
                }
            });
        }
    }

private:
    // Destroying a jthread asks it to stop and joins it, so the load ends with this object and
    // needs no destructor of its own.
    std::vector<std::jthread> spinners_;
};

TEST_F(DriverTest, EveryCancellationEndsItsExchangeUnderLoad) {
    // The stop races the exchange at every step, from before the request
    // goes out to the wait for an answer, while the cancelling thread may be
    // set aside at any moment.
    ASSERT_TRUE(server.setReply(R"({"delay":60})"));
    const Driver driver = makeDriver(server.apiBase());
    const BusyCores busy;
    for (int round = 0; round < 100; ++round) {
        std::stop_source stop;
        // The promise lets the test wait for the end with a time limit, which join doesn't offer.
        std::promise<void> ended;
        std::future<void> ending = ended.get_future();
        std::thread exchange([&] {
            (void)driver.GenerateNotebookContent(within(60s, stop.get_token()), "t", "");
            ended.set_value();
        });
        // The pause runs through 0, 5, 10 and so on to 35 ms and starts over every eight rounds;
        // round 10, for example, waits 10 ms. This spreads the stop over different moments of the
        // exchange.
        std::this_thread::sleep_for(std::chrono::milliseconds(5 * (round % 8)));
        stop.request_stop();
        if (ending.wait_for(15s) != std::future_status::ready) {
            // A thread that never ends cannot be joined: say so and end here
            // rather than at the test runner's time limit, with nothing said.
            ADD_FAILURE() << "round " << round << ": a cancelled exchange never ended";
            // _Exit ends the process without flushing the C streams, so the failure just reported
            // could be lost without this.
            std::fflush(stdout);
            std::_Exit(1);
        }
        // The thread uses this round's stop source and promise by reference, so it must be over
        // before they go out of scope. A std::thread destroyed while still joinable would also end
        // the program.
        exchange.join();
    }
}

TEST_F(DriverTest, RefusesAReplyBodyOver16MiB) {
    constexpr std::size_t limit = std::size_t{16} * 1024 * 1024;
    struct Case {
        std::size_t size;
        bool chunked;
        bool accepted;
    };
    const Driver driver = makeDriver(server.apiBase());
    // The limit itself is accepted and one byte more is refused, both with a length announced and
    // in chunks. A chunked body doesn't give its total size in advance, so its size shows only as
    // the bytes arrive.
    for (const Case& c : {Case{limit, false, true}, Case{limit + 1, false, false},
                          Case{limit, true, true}, Case{limit + 1, true, false}}) {
        SCOPED_TRACE(testing::Message() << c.size << (c.chunked ? " chunked" : " sized"));
        ASSERT_TRUE(
            server.setReply(R"({"content":"```markdown\nbig\n```","ignore_stream":true,"pad_to":)" +
                            std::to_string(c.size) + (c.chunked ? R"(,"chunked":true})" : "}")));
        const auto content = driver.GenerateNotebookContent(within(30s), "t", "en_US");
        if (c.accepted) {
            ASSERT_TRUE(content.has_value()) << content.error().text();
            // The padding must not disturb the content: the markdown block is still read as one
            // cell.
            EXPECT_EQ(content->Cells.size(), 1u);
        } else {
            ASSERT_FALSE(content.has_value());
            EXPECT_EQ(content.error().message(), "API call failed");
            EXPECT_EQ(content.error().root().message(), "reply body larger than 16 MiB");
        }
    }
}

}  // namespace
}  // namespace velnarod::ai
