#pragma once

#include "error.h"

#include <string>
#include <vector>

namespace velnarod::test {

// The scripted chat-completion service of tests/support/fake_openai_server.py
// (its control interface is described at the top of that script).
//
// On Linux each object starts its own server as a child process on
// 127.0.0.1 and ends it when it goes away. When VELNAROD_FAKE_OPENAI_URL is
// set (e.g. "http://127.0.0.1:40123"), the object uses that running server
// instead: this is how tests built for Windows and run under wine reach a
// server that a wrapper started outside wine.
class FakeOpenAiServer {
public:
    FakeOpenAiServer();
    ~FakeOpenAiServer();
    FakeOpenAiServer(const FakeOpenAiServer&) = delete;
    FakeOpenAiServer& operator=(const FakeOpenAiServer&) = delete;

    // Why the server is not available, or nothing when it is.
    const Status& started() const { return started_; }

    // "http://127.0.0.1:PORT", and the same followed by "/v1".
    const std::string& address() const { return address_; }
    std::string apiBase() const { return address_ + "/v1"; }

    // The reply to every later request, as the JSON object of /_fake/reply.
    Status setReply(const std::string& spec) const;
    // A chat completion whose only choice has this text.
    Status replyWithContent(const std::string& content) const;
    // GET .../models lists these ids; with a status other than 200 it fails
    // with an error object instead.
    Status listModels(const std::vector<std::string>& ids, int status = 200) const;
    // A server that takes no key: a request with an Authorization header is
    // answered 401.
    Status requireNoKey(bool noKey = true) const;

    Result<std::string> lastHead() const;
    Result<std::string> lastBody() const;
    Result<int> requestCount() const;
    // The base URL ("https://127.0.0.1:PORT/v1") of a new HTTPS listener of
    // the same service, whose self-signed certificate nobody trusts.
    Result<std::string> untrustedSecureApiBase() const;
    // The bodies of all requests so far, oldest first.
    Result<std::vector<std::string>> requestBodies() const;

private:
    Result<std::string> control(const std::string& name, const std::string& body = {}) const;
    // A control request whose answer says nothing but that it worked.
    Status command(const std::string& name, const std::string& body) const;
    Status spawn();

    Status started_;
    std::string address_;
    int pid_ = -1;
    int stdinFd_ = -1;
};

}  // namespace velnarod::test
