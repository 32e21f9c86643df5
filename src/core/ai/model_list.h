#pragma once

// The models a service offers: GET {base}/models of the OpenAI API, whose
// reply is {"data": [{"id": "..."}, ...]}.

#include "ai/http_message.h"
#include "error.h"

#include <string>
#include <vector>

namespace velnarod::ai {

// At most this many models are taken from a list, each id at most this long;
// a service that lists more is not one a student picks from by hand.
inline constexpr std::size_t kMaxListedModels = 1000;
inline constexpr std::size_t kMaxModelIdBytes = 256;

// The request for the list; without a key it carries no Authorization header.
HttpRequest buildModelListRequest(const std::string& apiBase, const std::string& apiKey);

// The model ids of a reply, in the service's order, each once. An id that is
// empty, too long or holds a control character is left out; invalid UTF-8 is
// repaired first.
// Fails on an error status (as statusError gives it) and on a body that is
// not a model list.
Result<std::vector<std::string>> readModelList(const HttpResponse& response);

// The catalogue's models first, then the listed ones it lacks, in order.
std::vector<std::string> mergeModels(const std::vector<std::string>& catalogue,
                                     const std::vector<std::string>& listed);

}  // namespace velnarod::ai
