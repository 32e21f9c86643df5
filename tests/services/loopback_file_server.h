#pragma once

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include <QByteArray>
#include <QTcpServer>

namespace velnarod::test {

// A small HTTP/1.1 server on 127.0.0.1 inside the test's own event loop:
// fixed answers by path (anything else is 404), each on a connection that
// closes after it. Bodies can be paced out piece by piece, so that a
// client sees progress and can be stopped in the middle.
class LoopbackFileServer : public QObject {
public:
    LoopbackFileServer();

    // "http://127.0.0.1:PORT".
    std::string address() const;

    void serve(const std::string& path, QByteArray body,
               QByteArray type = "application/octet-stream");
    void redirect(const std::string& path, const std::string& location);
    // Later bodies go out `piece` bytes at a time with `pause` between them.
    void pace(int piece, std::chrono::milliseconds pause);

    // The paths asked for so far, oldest first.
    const std::vector<std::string>& requested() const { return requested_; }

private:
    struct Answer {
        QByteArray head;
        QByteArray body;
    };

    void onConnection();
    Answer answerFor(const std::string& path) const;

    QTcpServer server_;
    std::map<std::string, Answer> answers_;
    std::vector<std::string> requested_;
    int piece_ = 1 << 20;
    std::chrono::milliseconds pause_{0};
};

}  // namespace velnarod::test
