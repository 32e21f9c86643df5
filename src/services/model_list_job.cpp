/*
 * Hands the base class a ready-made request with its time limit, then turns the outcome into the
 * parsed list or passes the error on unchanged.
 */
#include "model_list_job.h"

#include "ai/model_list.h"

namespace velnarod::services {

ModelListJob::ModelListJob(const std::string& apiBase, const std::string& apiKey, QObject* parent)
    : RequestJob(ai::buildModelListRequest(apiBase, apiKey), kLimit, parent) {}

ModelListJob::Next ModelListJob::next(const Result<ai::HttpResponse>& outcome) {
    if (!outcome) {
        return Result<std::vector<std::string>>(std::unexpected(outcome.error()));
    }
    return ai::readModelList(*outcome);
}

}  // namespace velnarod::services
