#pragma once

#include "ai/adaptive_shape.h"
#include "ai/http_message.h"
#include "error.h"

#include <optional>
#include <string>

namespace velnarod::ai {

// The connection test's one-token request, without the I/O: asked in the
// shape a generation of this model would use, adapted as a generation
// adapts when the model refuses a parameter (and the change remembered for
// the generations), never asked again after any other answer.
class ProbeExchange {
public:
    ProbeExchange(std::string apiBase, std::string apiKey, std::string model);

    HttpRequest request() const;

    // The request ended with this response or failure. Nothing when the
    // request must be sent again, else whether the model answered ("API call
    // failed: %w"). Any chat-completion reply, even an empty one, shows that
    // the key, the address and the model are all accepted.
    std::optional<Status> finish(const Result<HttpResponse>& response);

private:
    std::string apiBase_;
    std::string apiKey_;
    std::string model_;
    AdaptiveShape shape_;
};

}  // namespace velnarod::ai
