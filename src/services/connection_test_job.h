#pragma once

#include "ai/probe_exchange.h"
#include "request_job.h"

#include <chrono>
#include <string>

namespace velnarod::services {

// Tries settings before they are saved: one chat request of one token to the
// model, in the shape a generation would send (adapted and sent again, as a
// generation's is, when the model refuses a parameter). Ends with the
// round-trip time of the request that was answered, or the request's error
// ("API call failed: %w"), which the error advice reads as it reads a
// generation's.
class ConnectionTestJob : public RequestJob<std::chrono::milliseconds> {
    Q_OBJECT

public:
    static constexpr std::chrono::seconds kLimit{60};

    ConnectionTestJob(const std::string& apiBase, const std::string& apiKey,
                      const std::string& model, QObject* parent = nullptr);

protected:
    Next next(const Result<ai::HttpResponse>& outcome) override;

private:
    ConnectionTestJob(ai::ProbeExchange exchange, QObject* parent);

    ai::ProbeExchange exchange_;
};

}  // namespace velnarod::services
