/*
 * Feeds each reply of a connection test to its probe exchange, which decides whether to ask again,
 * and hands back the time or the error.
 */
#include "connection_test_job.h"

namespace velnarod::services {

ConnectionTestJob::ConnectionTestJob(const std::string& apiBase, const std::string& apiKey,
                                     const std::string& model, QObject* parent)
    : ConnectionTestJob(ai::ProbeExchange(apiBase, apiKey, model), parent) {}

// Bases are initialised before members, so the request is read from the exchange before it is
// moved.
ConnectionTestJob::ConnectionTestJob(ai::ProbeExchange exchange, QObject* parent)
    : RequestJob(exchange.request(), kLimit, parent), exchange_(std::move(exchange)) {}

// The exchange reads every outcome: it may adapt the request and ask again.
ConnectionTestJob::Next ConnectionTestJob::next(const Result<ai::HttpResponse>& outcome) {
    const auto time = elapsed();
    auto finished = exchange_.finish(outcome);
    // Empty: not settled yet, so another round follows.
    if (!finished) {
        return exchange_.request();
    }
    if (!*finished) {
        return Result<std::chrono::milliseconds>(std::unexpected(std::move(finished->error())));
    }
    return Result<std::chrono::milliseconds>(time);
}

}  // namespace velnarod::services
