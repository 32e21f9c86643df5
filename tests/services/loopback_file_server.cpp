#include "loopback_file_server.h"

#include <memory>

#include <QHostAddress>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

namespace velnarod::test {
namespace {

// The length is that of the whole body, so a client knows the total while pieces are still to
// come. Lines in extra must bring their own line ends.
QByteArray head(const char* status, const QByteArray& extra, qsizetype length) {
    return QByteArray("HTTP/1.1 ") + status + "\r\n" + extra +
           "Content-Length: " + QByteArray::number(length) + "\r\nConnection: close\r\n\r\n";
}

// Writes the body a piece at a time, then closes the connection.
void sendPaced(QTcpSocket* socket, QByteArray rest, int piece, std::chrono::milliseconds pause) {
    // With a piece of 4, ten bytes go out as 4, 4 and 2; an empty body closes the connection at
    // once.
    socket->write(rest.left(piece));
    rest.remove(0, piece);
    if (rest.isEmpty()) {
        socket->disconnectFromHost();
        return;
    }
    QPointer<QTcpSocket> alive(socket);
    QTimer::singleShot(pause, socket, [alive, rest, piece, pause] {
        if (alive && alive->state() == QAbstractSocket::ConnectedState) {
            sendPaced(alive, rest, piece, pause);
        }
    });
}

}  // namespace

LoopbackFileServer::LoopbackFileServer() {
    server_.listen(QHostAddress::LocalHost, 0);
    connect(&server_, &QTcpServer::newConnection, this, &LoopbackFileServer::onConnection);
}

std::string LoopbackFileServer::address() const {
    return "http://127.0.0.1:" + std::to_string(server_.serverPort());
}

void LoopbackFileServer::serve(const std::string& path, QByteArray body, QByteArray type) {
    // The braces are evaluated left to right, so the size is read before the body is moved away.
    answers_[path] = {head("200 OK", "Content-Type: " + type + "\r\n", body.size()),
                      std::move(body)};
}

void LoopbackFileServer::redirect(const std::string& path, const std::string& location) {
    answers_[path] = {
        head("302 Found", "Location: " + QByteArray::fromStdString(location) + "\r\n", 0), {}};
}

void LoopbackFileServer::pace(int piece, std::chrono::milliseconds pause) {
    piece_ = piece;
    pause_ = pause;
}

LoopbackFileServer::Answer LoopbackFileServer::answerFor(const std::string& path) const {
    const auto found = answers_.find(path);
    if (found != answers_.end()) {
        return found->second;
    }
    return {head("404 Not Found", {}, 0), {}};
}

void LoopbackFileServer::onConnection() {
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        auto received = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, received] {
            received->append(socket->readAll());
            // The head may come in several reads, so nothing is answered before its blank line.
            if (!received->contains("\r\n\r\n")) {
                return;
            }
            const QList<QByteArray> words = received->left(received->indexOf("\r\n")).split(' ');
            const std::string path = words.size() > 1 ? words[1].toStdString() : std::string();
            received->clear();
            requested_.push_back(path);
            const Answer answer = answerFor(path);
            socket->write(answer.head);
            sendPaced(socket, answer.body, piece_, pause_);
        });
    }
}

}  // namespace velnarod::test
