#pragma once

#include "request_job.h"

#include <chrono>
#include <string>

namespace velnarod::services {

// Tries settings before they are saved: one chat request of one token to the
// model. Ends with the round-trip time, or the request's error ("API call
// failed: %w"), which the error advice reads as it reads a generation's.
class ConnectionTestJob : public RequestJob<std::chrono::milliseconds> {
    Q_OBJECT

public:
    static constexpr std::chrono::seconds kLimit{60};

    ConnectionTestJob(const std::string& apiBase, const std::string& apiKey,
                      const std::string& model, QObject* parent = nullptr);

protected:
    Result<std::chrono::milliseconds> read(const Result<ai::HttpResponse>& outcome) override;
};

}  // namespace velnarod::services
