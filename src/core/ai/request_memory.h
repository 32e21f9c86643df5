#pragma once

// What a service taught us about the request for one of its models: once a
// model refused a parameter, later generations and connection tests in this
// process ask it right the first time instead of being refused again.

#include "ai/chat_request.h"

#include <string>

namespace velnarod::ai {

// The shape that worked for this base URL (as configured; empty means the
// default) and model, or the usual one.
RequestShape rememberedShape(const std::string& apiBase, const std::string& model);

void rememberShape(const std::string& apiBase, const std::string& model, const RequestShape& shape);

}  // namespace velnarod::ai
