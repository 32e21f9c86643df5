#pragma once

#include "ai/chat_request.h"
#include "ai/http_message.h"

#include <string>

namespace velnarod::ai {

// The request shape of one exchange with a model of a service, as every
// exchange with it (a generation, a repair, the connection test) uses it: it
// starts as the shape remembered for them, and when the service refuses a
// part of it with a 400, that part changes and the change is remembered, so
// that later exchanges ask right the first time.
class AdaptiveShape {
public:
    AdaptiveShape(std::string apiBase, std::string model);

    const RequestShape& get() const { return shape_; }

    // Whether the shape changed for this reply, so that the request must be
    // sent again. Each refused part changes once; a bare "some parameter is
    // wrong" takes the cautious shape (no temperature, no stream_options,
    // the same answer budget) once.
    bool adaptTo(const HttpResponse& response);

private:
    std::string apiBase_;
    std::string model_;
    RequestShape shape_;
    int adaptations_ = 0;
};

}  // namespace velnarod::ai
