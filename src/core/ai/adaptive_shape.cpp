#include "ai/adaptive_shape.h"

#include "ai/request_memory.h"

namespace velnarod::ai {

namespace {

// Each refused parameter is changed once, so this is never reached in
// practice; it only keeps a confused service from keeping us in a loop.
constexpr int kMaxAdaptations = 5;

// Sets what the service refused to what it takes; false when it was so already.
bool settle(bool& setting, bool wanted) {
    if (setting == wanted) {
        return false;
    }
    setting = wanted;
    return true;
}

// What BigModel is known to refuse without naming it: a temperature out of
// its range, and stream_options. The answer budget stays, or the notebook
// would be cut short.
bool beCautious(RequestShape& shape) {
    const bool sentUsage = shape.stream && settle(shape.streamUsage, false);
    return settle(shape.temperature, false) || sentUsage;
}

// Changes what the service refused; false when that was changed already.
bool adapt(RefusedParameter refused, RequestShape& shape) {
    switch (refused) {
    case RefusedParameter::Stream:
        return settle(shape.stream, false);
    case RefusedParameter::MaxTokens:
        return settle(shape.maxCompletionTokens, true);
    case RefusedParameter::Temperature:
        return settle(shape.temperature, false);
    case RefusedParameter::StreamOptions:
        return settle(shape.streamUsage, false);
    case RefusedParameter::EnableThinking:
        return settle(shape.thinkingOff, true);
    case RefusedParameter::Unnamed:
        return beCautious(shape);
    }
    return false;
}

}  // namespace

AdaptiveShape::AdaptiveShape(std::string apiBase, std::string model)
    : apiBase_(std::move(apiBase)), model_(std::move(model)),
      shape_(rememberedShape(apiBase_, model_)) {}

bool AdaptiveShape::adaptTo(const HttpResponse& response) {
    const auto refused = refusedParameter(response);
    if (adaptations_ >= kMaxAdaptations || !refused || !adapt(*refused, shape_)) {
        return false;
    }
    rememberShape(apiBase_, model_, shape_);
    ++adaptations_;
    return true;
}

}  // namespace velnarod::ai
