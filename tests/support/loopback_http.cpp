#include "support/loopback_http.h"

#include <charconv>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace velnarod::test {

namespace {

#ifdef _WIN32
using Socket = SOCKET;
constexpr Socket kNoSocket = INVALID_SOCKET;
void closeSocket(Socket s) {
    closesocket(s);
}
struct Winsock {
    Winsock() {
        WSADATA wsa;
        WSAStartup(MAKEWORD(2, 2), &wsa);
    }
};
#else
using Socket = int;
constexpr Socket kNoSocket = -1;
void closeSocket(Socket s) {
    close(s);
}
#endif

Result<int> portOf(const std::string& address) {
    const auto colon = address.rfind(':');
    int port = 0;
    if (colon == std::string::npos ||
        std::from_chars(address.data() + colon + 1, address.data() + address.size(), port).ec !=
            std::errc()) {
        return fail("not a loopback address: " + address);
    }
    return port;
}

// On success the caller owns the socket and must close it; on failure it is closed here.
Result<Socket> connectTo(int port) {
#ifdef _WIN32
    // Windows refuses socket calls before WSAStartup. The static object runs it once, ahead of the
    // first socket.
    static const Winsock winsock;
#endif
    const Socket s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<unsigned short>(port));
    if (s == kNoSocket || connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        if (s != kNoSocket) {
            closeSocket(s);
        }
        return fail("cannot connect to 127.0.0.1:" + std::to_string(port));
    }
    return s;
}

// send may take only part of the data: if it accepts 60 of 100 bytes, the next round offers the
// other 40.
bool sendAll(Socket s, const std::string& data) {
    for (std::size_t sent = 0; sent < data.size();) {
        const auto n = send(s, data.data() + sent, static_cast<int>(data.size() - sent), 0);
        if (n <= 0) {
            return false;
        }
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

// Both a closed connection and an error end the loop, and what came so far is returned. The caller
// judges whether that is a whole head.
std::string receiveAll(Socket s) {
    std::string data;
    char buffer[65536];
    while (true) {
        const auto n = recv(s, buffer, sizeof buffer, 0);
        if (n <= 0) {
            return data;
        }
        data.append(buffer, static_cast<std::size_t>(n));
    }
}

}  // namespace

Result<LoopbackAnswer> postLoopback(const std::string& address, const std::string& path,
                                    const std::string& body) {
    const auto port = portOf(address);
    if (!port) {
        return std::unexpected(port.error());
    }
    auto s = connectTo(*port);
    if (!s) {
        return std::unexpected(s.error());
    }
    // HTTP/1.0: the server closes the connection after its answer.
    const std::string request = "POST " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n" +
                                "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
                                body;
    const bool sent = sendAll(*s, request);
    // After a failed send the answer stays empty, so the socket is still closed and the check
    // below reports the failure.
    const std::string answer = sent ? receiveAll(*s) : std::string();
    closeSocket(*s);
    const auto headEnd = answer.find("\r\n\r\n");
    const auto space = answer.find(' ');
    if (headEnd == std::string::npos || space == std::string::npos) {
        return fail("no HTTP answer from " + address + path);
    }
    LoopbackAnswer result;
    // In "HTTP/1.0 200 OK" the first space is at 8, so parsing starts at 9 and stops after 200.
    // The body begins 4 characters past headEnd, behind the blank line.
    std::from_chars(answer.data() + space + 1, answer.data() + answer.size(), result.status);
    result.body = answer.substr(headEnd + 4);
    return result;
}

}  // namespace velnarod::test
