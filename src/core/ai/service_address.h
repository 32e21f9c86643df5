#pragma once

// Where a service's base URL points: this computer or elsewhere. A key goes
// over plain HTTP only to this computer, and requests to it skip the proxy;
// both decide on the parsed address, never on how a name begins
// ("127.0.0.1.example.com" is somebody else's machine).

#include <optional>
#include <string>
#include <string_view>

namespace velnarod::ai {

// The host of an absolute URL ("scheme://[user@]host[:port]..."): lower-case,
// an IPv6 address without its brackets. Nothing when there is none.
std::optional<std::string> urlHost(std::string_view url);

// "localhost", an IPv4 address of 127.0.0.0/8 in dotted decimal, or the IPv6
// loopback (also mapped from IPv4 127.0.0.0/8).
bool isLoopbackHost(std::string_view host);
bool isLoopbackUrl(std::string_view url);

// A plain "http://" URL to another computer: a key sent there can be read on
// the way.
bool sendsInClear(std::string_view url);

}  // namespace velnarod::ai
