#include "connection_test_job.h"

#include "ai/chat_request.h"

namespace velnarod::services {

ConnectionTestJob::ConnectionTestJob(const std::string& apiBase, const std::string& apiKey,
                                     const std::string& model, QObject* parent)
    : RequestJob(ai::buildProbeRequest(apiBase, apiKey, model), kLimit, parent) {}

Result<std::chrono::milliseconds> ConnectionTestJob::read(const Result<ai::HttpResponse>& outcome) {
    const auto time = elapsed();
    if (!outcome) {
        return velnarod::fail("API call failed", Error(outcome.error()));
    }
    // A reply that reads as a chat completion, even an empty one, shows that
    // the key, the address and the model are all accepted.
    if (auto reply = ai::readChatReply(*outcome); !reply) {
        return velnarod::fail("API call failed", std::move(reply.error()));
    }
    return time;
}

}  // namespace velnarod::services
