#pragma once

// What the program's HTTP exchanges share: one network access set up the same
// way, and a reply's failure told apart by its cause.

#include "error.h"

#include <memory>
#include <string>

class QNetworkAccessManager;
class QNetworkReply;

namespace velnarod::services {

// A network access for a request to `url`: the system's proxy settings apply,
// except for a loopback address, which never goes through a proxy.
std::unique_ptr<QNetworkAccessManager> newNetworkAccess(const std::string& url);

// The HTTP status of a reply that is an answer, or 0 when the exchange
// failed below HTTP (which may happen after the status line came).
int answeredStatus(const QNetworkReply& reply);

// Why a reply that is no answer failed: Silence when the transfer timeout
// cancelled it, Tls, Unreachable, or the network's own words.
Error replyError(const QNetworkReply& reply);

// A redirect not followed: "status 302 (Location: URL)", or without the
// parenthesis when the reply named no place.
Error redirectError(int status, const std::string& location);

}  // namespace velnarod::services
