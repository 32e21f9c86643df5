// The WinHTTP transport beyond what the driver tests show: bytes on the wire
// and the texts of failures before any HTTP exchange.

#ifdef _WIN32

#include "platform/http_transport.h"
#include "support/fake_openai_server.h"

#include <chrono>

#include <gtest/gtest.h>
#include <winsock2.h>

using namespace velnarod;
using namespace std::chrono_literals;

namespace {

Result<platform::HttpResponse> post(const platform::HttpRequest& request) {
    return platform::newHttpTransport()->post(request, std::chrono::steady_clock::now() + 20s, {});
}

// A loopback port that nobody listens on: bound once, then let go.
int closedPort() {
    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa);
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    // The port stays zero from the empty initializer, so bind() lets the system choose a free one,
    // and getsockname() then writes the chosen number back into addr.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    int len = sizeof addr;
    getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
    closesocket(s);
    WSACleanup();
    // The port is held in network byte order. Swapping its bytes needs no Winsock session, so this
    // still works after WSACleanup().
    return ntohs(addr.sin_port);
}

}  // namespace

TEST(WinHttpTransportTest, HeadersAndBodyGoOutByteForByte) {
    test::FakeOpenAiServer server;
    ASSERT_TRUE(server.started()) << server.started().error().text();
    ASSERT_TRUE(server.setReply(R"({"status":401,"body":"{\"error\":\"nope\"}"})"));
    // The body mixes UTF-8 text, an escape sequence that has to stay six separate characters, a
    // newline and a control byte. Re-encoding, unescaping or trimming on the way would show up in
    // the comparison with lastBody().
    const std::string body = "{\"content\":\"中文 \\u0026 é\"}\n\x01";
    const auto response = post({server.apiBase() + "/chat/completions?x=1",
                                {{"Authorization", "Bearer k"}, {"X-Second", "2"}},
                                body});
    ASSERT_TRUE(response) << response.error().text();
    // An error status is an answer like any other at this level.
    EXPECT_EQ(response->status, 401);
    EXPECT_EQ(response->body, "{\"error\":\"nope\"}");
    EXPECT_EQ(server.lastBody().value_or(""), body);
    const std::string head = server.lastHead().value_or("");
    EXPECT_TRUE(head.starts_with("POST /v1/chat/completions?x=1 HTTP/1.1\r\n")) << head;
    // The line break at the start of both patterns ties each match to the beginning of a header
    // line. The headers are expected in the order of the request's list.
    EXPECT_LT(head.find("\r\nAuthorization: Bearer k\r\n"), head.find("\r\nX-Second: 2\r\n"))
        << head;
}

TEST(WinHttpTransportTest, FailuresBeforeAnyExchangeSayWhat) {
    // The address is built once, since the same port must appear in the request and in the
    // expected text.
    const std::string refused = "http://127.0.0.1:" + std::to_string(closedPort()) + "/v1";
    const struct {
        std::string url;
        std::string error;
    } cases[] = {
        {refused, "POST " + refused + ": cannot reach the server: connection refused"},
        {"ftp://127.0.0.1/v1", "POST ftp://127.0.0.1/v1: unsupported protocol"},
        {"not a url", "POST not a url: invalid URL"},
        {"", "POST : invalid URL"},
    };
    for (const auto& c : cases) {
        const auto response = post({c.url, {}, "{}"});
        ASSERT_FALSE(response) << c.url;
        // The text strings the chain of causes together, so the request, the general failure and
        // its reason are compared in one go.
        EXPECT_EQ(response.error().text(), c.error);
    }
}

#endif
