#include "connection_test_job.h"

namespace velnarod::services {

ConnectionTestJob::ConnectionTestJob(const std::string& apiBase, const std::string& apiKey,
                                     const std::string& model, QObject* parent)
    : ConnectionTestJob(ai::ProbeExchange(apiBase, apiKey, model), parent) {}

ConnectionTestJob::ConnectionTestJob(ai::ProbeExchange exchange, QObject* parent)
    : RequestJob(exchange.request(), kLimit, parent), exchange_(std::move(exchange)) {}

// The exchange reads every outcome here; read() gives what it made of the last.
std::optional<ai::HttpRequest> ConnectionTestJob::again(const Result<ai::HttpResponse>& outcome) {
    outcome_ = exchange_.finish(outcome);
    if (outcome_) {
        return std::nullopt;
    }
    return exchange_.request();
}

Result<std::chrono::milliseconds>
ConnectionTestJob::read(const Result<ai::HttpResponse>& /*outcome*/) {
    const auto time = elapsed();
    if (!*outcome_) {
        return std::unexpected(std::move(outcome_->error()));
    }
    return time;
}

}  // namespace velnarod::services
