// One POST over QtNetwork: pieces as they come, the silence bound, the
// reply's headers, redirects that are not followed, a server that cannot be
// reached, and the bytes on the wire.

#include "event_loop.h"
#include "http_post.h"
#include "support/fake_openai_server.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <QHostAddress>
#include <QTcpServer>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace velnarod::services {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Runs one post to its end on the test's own event loop and hands back its outcome. The wait of 30
// s is longer than the 20 s given to the post, so that the post's own limit comes first and its
// error is what the test sees.
Result<ai::HttpResponse> postTo(const ai::HttpRequest& request,
                                std::optional<std::chrono::milliseconds> silence = std::nullopt) {
    HttpPost post(request, 20s, silence);
    return test::runToOutcome(post, 30s);
}

class HttpPostTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.started()) << server.started().error().text(); }

    // Posts a request for a stream and records what arrives. The records are not cleared, so a
    // second call in one test adds to those of the first.
    Result<ai::HttpResponse> stream(std::chrono::milliseconds silence) {
        HttpPost post({"POST", server.apiBase() + "/chat/completions", {}, R"({"stream":true})"},
                      30s, silence);
        // Connected before the post runs, or the first piece could be missed. Both records grow in
        // the same call, so arrivals[i] is the time of pieces[i].
        QObject::connect(&post, &HttpPost::received, [this](const QByteArray& piece) {
            pieces.push_back(piece.toStdString());
            arrivals.push_back(Clock::now());
        });
        return test::runToOutcome(post, 40s);
    }

    test::FakeOpenAiServer server;
    std::vector<std::string> pieces;
    std::vector<Clock::time_point> arrivals;
};

TEST_F(HttpPostTest, HandsOnEachPieceAsItArrives) {
    ASSERT_TRUE(server.setReply(R"({"content":"0123456789","event_chars":1,"write_size":150,)"
                                R"("pause":0.15})"));
    const auto response = stream(10s);
    ASSERT_TRUE(response.has_value()) << response.error().text();
    // Three pieces from separate writes have two pauses of 150 ms between them, 300 ms in all,
    // which clears the 200 ms asked for below; two pieces would give only 150. The check also
    // keeps front() and back() off an empty vector.
    ASSERT_GE(pieces.size(), 3u);
    std::string joined;
    for (const auto& piece : pieces) {
        joined += piece;
    }
    EXPECT_EQ(joined, response->body);
    // Pauses of 150 ms between the writes: the first piece came long before the last.
    EXPECT_GT(arrivals.back() - arrivals.front(), 200ms);
    EXPECT_EQ(ai::findHeader(*response, "content-TYPE").value_or(""),
              "text/event-stream; charset=utf-8");
}

// A fast server's megabyte is handed on a bounded piece at a time, so that
// its reader never holds the event loop for the whole of it.
TEST_F(HttpPostTest, HandsOnALargeBodyInBoundedPieces) {
    nlohmann::json reply{{"content", std::string(1024 * 1024, 'a')}, {"ignore_stream", true}};
    ASSERT_TRUE(server.setReply(reply.dump()));
    const auto response = stream(10s);
    ASSERT_TRUE(response.has_value()) << response.error().text();
    // The text around the content takes the body past 1 MiB, so at 64 KiB a piece it needs at
    // least 17 pieces; 16 would carry exactly 1 MiB.
    ASSERT_GT(response->body.size(), 1024u * 1024u);
    std::string joined;
    for (const auto& piece : pieces) {
        EXPECT_LE(piece.size(), 64u * 1024u);
        joined += piece;
    }
    EXPECT_EQ(joined, response->body);
}

TEST_F(HttpPostTest, SilenceEndsTheExchangeButSteadyPiecesDoNot) {
    ASSERT_TRUE(server.setReply(R"({"content":"0123456789","event_chars":1,"write_size":150,)"
                                R"("pause":0.1})"));
    const auto steady = stream(1500ms);
    ASSERT_TRUE(steady.has_value()) << steady.error().text();

    // Now each gap is 3 s, ten times the bound of 300 ms, so the first one ends the exchange.
    ASSERT_TRUE(server.setReply(R"({"write_size":150,"pause":3})"));
    const auto begun = Clock::now();
    const auto silent = stream(300ms);
    ASSERT_FALSE(silent.has_value());
    EXPECT_TRUE(silent.error().has(ErrorKind::Silence)) << silent.error().text();
    EXPECT_EQ(silent.error().root().message(), ai::kSilenceText);
    // The whole stream would take over nine seconds.
    EXPECT_LT(Clock::now() - begun, 5s);
}

TEST_F(HttpPostTest, KeepsTheHeadersAndTellsAnUnreachableServer) {
    ASSERT_TRUE(server.setReply(R"({"status":429,"headers":{"Retry-After":"12"},"body":"{}"})"));
    const auto limited = postTo({"POST", server.apiBase() + "/x", {}, "{}"});
    ASSERT_TRUE(limited.has_value()) << limited.error().text();
    EXPECT_EQ(limited->status, 429);
    EXPECT_EQ(ai::findHeader(*limited, "retry-after").value_or(""), "12");
    EXPECT_FALSE(ai::findHeader(*limited, "X-None"));

    // Nobody listens on port 1 of this machine.
    const auto refused = postTo({"POST", "http://127.0.0.1:1/v1", {}, "{}"});
    ASSERT_FALSE(refused.has_value());
    // The kind sits on the cause, one level under the outer error, and the pointer is null when
    // there is no cause; the fatal check keeps the next lines from reading through it.
    ASSERT_NE(refused.error().cause(), nullptr);
    EXPECT_EQ(refused.error().cause()->kind(), ErrorKind::Unreachable) << refused.error().text();
    EXPECT_EQ(refused.error().cause()->message(), ai::kUnreachableText);
}

TEST_F(HttpPostTest, HeadersAndBodyGoOutByteForByteAndEveryStatusIsAnAnswer) {
    for (const int status : {200, 400, 401, 404, 429, 500, 503}) {
        SCOPED_TRACE(status);
        ASSERT_TRUE(server.setReply(R"({"status":)" + std::to_string(status) +
                                    R"(,"body":"{\"error\":\"nope\"}"})"));
        const std::string body = "{\"content\":\"中文 \\u0026 é\"}\n\x01";
        const auto response = postTo({"POST",
                                      server.apiBase() + "/chat/completions?x=1",
                                      {{"Authorization", "Bearer k"}, {"X-Second", "2"}},
                                      body});
        ASSERT_TRUE(response) << response.error().text();
        EXPECT_EQ(response->status, status);
        EXPECT_EQ(response->body, "{\"error\":\"nope\"}");
        EXPECT_EQ(server.lastBody().value_or(""), body);
        const std::string head = server.lastHead().value_or("");
        // The base address already ends in /v1, and the query goes out with the path.
        EXPECT_TRUE(head.starts_with("POST /v1/chat/completions?x=1 HTTP/1.1\r\n")) << head;
        // The line breaks around each needle make it match a whole header line, with the name's
        // case and the value as given; the order is that of the request.
        EXPECT_LT(head.find("\r\nAuthorization: Bearer k\r\n"), head.find("\r\nX-Second: 2\r\n"))
            << head;
    }
}

TEST_F(HttpPostTest, ARedirectIsAnErrorAndNothingGoesWhereItPoints) {
    // Where the redirects point: a listener of the test's own, which counts
    // every connection made to it (on Windows the fake service is one shared
    // by the whole suite, so its count would not tell).
    QTcpServer elsewhere;
    ASSERT_TRUE(elsewhere.listen(QHostAddress::LocalHost));
    int connections = 0;
    QObject::connect(&elsewhere, &QTcpServer::newConnection, [&] { ++connections; });
    const std::string target =
        "http://127.0.0.1:" + std::to_string(elsewhere.serverPort()) + "/v1/chat/completions";
    for (const int status : {301, 302, 307, 308}) {
        SCOPED_TRACE(status);
        ASSERT_TRUE(server.setReply(R"({"status":)" + std::to_string(status) +
                                    R"(,"headers":{"Location":")" + target + R"("},"body":""})"));
        const auto moved = postTo({"POST", server.apiBase() + "/chat/completions", {}, "{}"});
        ASSERT_FALSE(moved.has_value());
        // find gives null when no error of that kind is there, hence the fatal check before its
        // details are read.
        const Error* redirect = moved.error().find(ErrorKind::Redirected);
        ASSERT_NE(redirect, nullptr) << moved.error().text();
        EXPECT_EQ(redirect->details().httpStatus, status);
        EXPECT_EQ(redirect->details().location, target);
        EXPECT_EQ(moved.error().text(), "POST " + server.apiBase() + "/chat/completions: status " +
                                            std::to_string(status) + " (Location: " + target + ")");
    }
    // newConnection is delivered by the event loop, so the loop runs a little longer: a connection
    // made late by the last redirect would otherwise go uncounted.
    test::runFor(200ms);
    EXPECT_EQ(connections, 0);
}

TEST_F(HttpPostTest, AnUntrustedCertificateEndsTheExchangeBeforeTheRequestGoesOut) {
    const auto secure = server.untrustedSecureApiBase();
    ASSERT_TRUE(secure) << secure.error().text();
    // Earlier requests may already be counted, so only the difference across this post tells.
    const auto before = server.requestCount();
    ASSERT_TRUE(before);
    const auto refused = postTo({"POST",
                                 *secure + "/chat/completions",
                                 {{"Authorization", "Bearer sk-secret"}},
                                 R"({"model":"m"})"});
    ASSERT_FALSE(refused.has_value());
    const Error* tls = refused.error().find(ErrorKind::Tls);
    ASSERT_NE(tls, nullptr) << refused.error().text();
    // The text is the same as for a server that cannot be reached; the kind tells the two apart.
    EXPECT_EQ(tls->message(), ai::kUnreachableText);
    test::runFor(200ms);
    // A count that cannot be read becomes -1, which no real count equals, so it fails the test.
    EXPECT_EQ(server.requestCount().value_or(-1), *before);
}

TEST(HttpPostFailureTest, FailuresBeforeAnyExchangeSayWhat) {
    // The text is the method, the URL as given and the reason, so an empty URL leaves "POST :
    // invalid URL" with nothing between the blank and the colon.
    const struct {
        std::string url;
        std::string error;
    } cases[] = {
        {"ftp://127.0.0.1/v1", "POST ftp://127.0.0.1/v1: unsupported protocol"},
        {"not a url", "POST not a url: invalid URL"},
        {"", "POST : invalid URL"},
    };
    for (const auto& c : cases) {
        const auto response = postTo({"POST", c.url, {}, "{}"});
        ASSERT_FALSE(response) << c.url;
        EXPECT_EQ(response.error().text(), c.error);
    }
}

}  // namespace
}  // namespace velnarod::services
