// The transport's streaming exchange: pieces as they come, the silence bound,
// the reply's headers and a server that cannot be reached.

#include "platform/http_transport.h"
#include "support/fake_openai_server.h"

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace velnarod::platform {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The callback fills pieces and arrivals in step, so the same index in both means the same piece.
// GoogleTest builds a new fixture for each test, so nothing carries over between tests, but two
// stream() calls within one test add to the same vectors.
class HttpStreamingTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.started()) << server.started().error().text(); }

    Result<HttpResponse> stream(Clock::duration silence) {
        Streaming streaming;
        // The silence bound limits the wait between pieces, while the 30 s deadline passed below
        // is a fixed point in time that arriving pieces do not move.
        streaming.silence = silence;
        streaming.onBody = [this](std::string_view piece) {
            // Each piece is copied into a string, because the test compares the pieces after the
            // exchange has ended.
            pieces.emplace_back(piece);
            arrivals.push_back(Clock::now());
        };
        return newHttpTransport()->postStreaming(
            {server.apiBase() + "/chat/completions", {}, R"({"stream":true})"}, Clock::now() + 30s,
            {}, streaming);
    }

    test::FakeOpenAiServer server;
    std::vector<std::string> pieces;
    std::vector<Clock::time_point> arrivals;
};

TEST_F(HttpStreamingTest, HandsOnEachPieceAsItArrives) {
    ASSERT_TRUE(server.setReply(R"({"content":"0123456789","event_chars":1,"write_size":150,)"
                                R"("pause":0.15})"));
    const auto response = stream(10s);
    ASSERT_TRUE(response.has_value()) << response.error().text();
    // Three pieces mean at least two pauses, about 300 ms in all, which leaves room above the 200
    // ms asked for below. The assertion has to stop the test, since front() and back() need a
    // non-empty vector.
    ASSERT_GE(pieces.size(), 3u);
    std::string joined;
    for (const auto& piece : pieces) {
        joined += piece;
    }
    EXPECT_EQ(joined, response->body);
    // Pauses of 150 ms between the writes: the first piece came long before the last.
    EXPECT_GT(arrivals.back() - arrivals.front(), 200ms);
    EXPECT_EQ(findHeader(*response, "content-TYPE").value_or(""),
              "text/event-stream; charset=utf-8");
}

TEST_F(HttpStreamingTest, SilenceEndsTheExchangeButSteadyPiecesDoNot) {
    ASSERT_TRUE(server.setReply(R"({"content":"0123456789","event_chars":1,"write_size":150,)"
                                R"("pause":0.1})"));
    // The 1500 ms bound is fifteen times the 100 ms pause, so a slow machine should not trip it.
    const auto steady = stream(1500ms);
    ASSERT_TRUE(steady.has_value()) << steady.error().text();

    ASSERT_TRUE(server.setReply(R"({"write_size":150,"pause":3})"));
    const auto begun = Clock::now();
    // The 3 s pause is ten times the 300 ms bound, so the first long gap has to end the exchange
    // with an error.
    const auto silent = stream(300ms);
    ASSERT_FALSE(silent.has_value());
    EXPECT_EQ(silent.error().root().message(), kSilenceText);
    // The whole stream would take over nine seconds. (WinHTTP under wine
    // lets go of the connection only when the next write comes.)
    EXPECT_LT(Clock::now() - begun, 5s);
}

TEST_F(HttpStreamingTest, KeepsTheFinalHeadersAndTellsAnUnreachableServer) {
    ASSERT_TRUE(server.setReply(R"({"status":429,"headers":{"Retry-After":"12"},"body":"{}"})"));
    const auto limited =
        newHttpTransport()->post({server.apiBase() + "/x", {}, "{}"}, Clock::now() + 10s, {});
    ASSERT_TRUE(limited.has_value()) << limited.error().text();
    EXPECT_EQ(limited->status, 429);
    EXPECT_EQ(findHeader(*limited, "retry-after").value_or(""), "12");
    EXPECT_FALSE(findHeader(*limited, "X-None"));

    // Nobody listens on port 1 of this machine.
    const auto refused =
        newHttpTransport()->post({"http://127.0.0.1:1/v1", {}, "{}"}, Clock::now() + 10s, {});
    ASSERT_FALSE(refused.has_value());
    // The error must carry a cause before the next line may read its message.
    ASSERT_NE(refused.error().cause(), nullptr);
    EXPECT_EQ(refused.error().cause()->message(), kUnreachableText) << refused.error().text();
}

TEST(HttpHeaderLinesTest, OnlyTheFinalResponseCounts) {
    std::vector<std::pair<std::string, std::string>> headers;
    takeHeaderLines("HTTP/1.1 301 Moved\r\nLocation: /b\r\n\r\n", headers);
    // A new status line drops what was gathered before it, so the Location of the 301 is gone from
    // the result.
    takeHeaderLines("HTTP/1.1 200 OK\r\n", headers);
    takeHeaderLines("Retry-After:  5 \r\n", headers);
    // A bare line feed ends a line too. A line without a colon and a line with an empty name are
    // skipped.
    takeHeaderLines("X-A: 1\nbroken line\n: no name\r\n\r\n", headers);
    const std::vector<std::pair<std::string, std::string>> expected = {{"Retry-After", "5"},
                                                                       {"X-A", "1"}};
    EXPECT_EQ(headers, expected);
}

}  // namespace
}  // namespace velnarod::platform
