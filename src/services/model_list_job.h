#pragma once

#include "request_job.h"

#include <chrono>
#include <string>
#include <vector>

namespace velnarod::services {

// Asks a service which models it offers (GET {base}/models, the key as
// Bearer when there is one). Ends with their ids in the service's order, or
// why the list could not be had.
class ModelListJob : public RequestJob<std::vector<std::string>> {
    Q_OBJECT

public:
    static constexpr std::chrono::seconds kLimit{20};

    ModelListJob(const std::string& apiBase, const std::string& apiKey, QObject* parent = nullptr);

protected:
    Next next(const Result<ai::HttpResponse>& outcome) override;
};

}  // namespace velnarod::services
