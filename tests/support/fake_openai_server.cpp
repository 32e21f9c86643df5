/*
 * Drives a scripted chat service over loopback HTTP. The constructor either takes a running
 * server's address from the environment or starts the script and learns its port through a pipe,
 * and started_ keeps the outcome. Each later request goes through control, which posts to a path
 * under /_fake/ and hands back the answer's body; command drops that body where only success
 * matters. After a failed start, control returns the start's error without touching the network.
 */
#include "support/fake_openai_server.h"

#include "json_writer.h"
#include "platform/environment.h"
#include "support/child_process.h"
#include "support/loopback_http.h"

#include <string>

#include <nlohmann/json.hpp>

#ifndef _WIN32
#include <csignal>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace velnarod::test {

namespace {

constexpr const char* kPython = "/usr/bin/python3";

}  // namespace

FakeOpenAiServer::FakeOpenAiServer() {
    // An empty variable counts as unset. With an outside server pid_ and stdinFd_ stay -1, so the
    // destructor leaves that server running.
    if (auto url = platform::getEnv("VELNAROD_FAKE_OPENAI_URL"); url && !url->empty()) {
        address_ = *url;
        return;
    }
    started_ = spawn();
}

Status FakeOpenAiServer::setReply(const std::string& spec) const {
    return command("reply", spec);
}

Status FakeOpenAiServer::replyWithContent(const std::string& content) const {
    return setReply(json::write(json::Value{{"content", content}}, json::Style::Compact));
}

Status FakeOpenAiServer::listModels(const std::vector<std::string>& ids, int status) const {
    const json::Value spec{{"ids", ids}, {"status", status}};
    return command("models", json::write(spec, json::Style::Compact));
}

Status FakeOpenAiServer::requireNoKey(bool noKey) const {
    return command("no_key", noKey ? "true" : "false");
}

Result<std::string> FakeOpenAiServer::lastHead() const {
    return control("last/head");
}

Result<std::string> FakeOpenAiServer::lastBody() const {
    return control("last/body");
}

Result<int> FakeOpenAiServer::requestCount() const {
    auto text = control("count");
    if (!text) {
        return std::unexpected(text.error());
    }
    return std::stoi(*text);
}

Result<std::string> FakeOpenAiServer::untrustedSecureApiBase() const {
    auto port = control("tls");
    if (!port) {
        return std::unexpected(port.error());
    }
    return "https://127.0.0.1:" + *port + "/v1";
}

Result<std::vector<std::string>> FakeOpenAiServer::requestBodies() const {
    auto text = control("bodies");
    if (!text) {
        return std::unexpected(text.error());
    }
    return nlohmann::json::parse(*text).get<std::vector<std::string>>();
}

Status FakeOpenAiServer::command(const std::string& name, const std::string& body) const {
    if (auto answer = control(name, body); !answer) {
        return std::unexpected(answer.error());
    }
    return {};
}

// Reading is a POST too, with an empty body. A failed connection and a status other than 200 both
// become errors that carry the control's name.
Result<std::string> FakeOpenAiServer::control(const std::string& name,
                                              const std::string& body) const {
    if (!started_) {
        return std::unexpected(started_.error());
    }
    auto response = postLoopback(address_, "/_fake/" + name, body);
    if (!response) {
        return fail("fake server control " + name, response.error());
    }
    if (response->status != 200) {
        return fail("fake server control " + name + " answered " +
                    std::to_string(response->status));
    }
    // The body is a member of a local object, which a plain return would copy.
    return std::move(response->body);
}

#ifndef _WIN32

// toChild feeds the server's standard input and fromChild carries its output. Our end of toChild
// stays open for the object's whole life, because the server takes the end of its input as the
// sign to stop.
Status FakeOpenAiServer::spawn() {
    int toChild[2], fromChild[2];
    if (pipe2(toChild, O_CLOEXEC) != 0 || pipe2(fromChild, O_CLOEXEC) != 0) {
        return fail("cannot create pipes for the fake server");
    }
    // Both pipes are close-on-exec: the child keeps only the ends it is given.
    const int pid = spawnChild(
        kPython, {VELNAROD_FAKE_OPENAI_SCRIPT}, std::nullopt,
        {descriptorStream(toChild[0]), descriptorStream(fromChild[1]), descriptorStream(2)});
    close(toChild[0]);
    // If we kept this write end, the read loop below would never see the end of output from a
    // child that died before printing its port.
    close(fromChild[1]);
    // Stored before the check of pid, so the destructor closes it after a failed start as well.
    stdinFd_ = toChild[1];
    if (pid < 0) {
        close(fromChild[0]);
        return fail(std::string("cannot start ") + VELNAROD_FAKE_OPENAI_SCRIPT);
    }
    pid_ = pid;

    // The first line of its output is the port it listens on.
    std::string line;
    char c = 0;
    while (read(fromChild[0], &c, 1) == 1 && c != '\n') {
        line.push_back(c);
    }
    close(fromChild[0]);
    // pid_ is already set here, so a child that printed nothing is still ended and reaped by the
    // destructor.
    if (line.empty()) {
        return fail("the fake server did not report its port");
    }
    address_ = "http://127.0.0.1:" + line;
    return {};
}

FakeOpenAiServer::~FakeOpenAiServer() {
    // Closing its input ends the server; the signal makes sure of it.
    if (stdinFd_ >= 0) {
        close(stdinFd_);
    }
    // The guard matters: kill with -1 would signal every process we are allowed to signal. waitpid
    // then keeps the ended server from staying a zombie.
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
}

#else

// Here a server is not started at all; the address from the environment is the only way to get
// one.
Status FakeOpenAiServer::spawn() {
    return fail("set VELNAROD_FAKE_OPENAI_URL to a running fake_openai_server.py");
}

FakeOpenAiServer::~FakeOpenAiServer() = default;

#endif

}  // namespace velnarod::test
