/*
 * Builds the GET request for a service's model list, reduces the reply to usable ids and joins
 * those to a catalogue. The caller carries the request out and the response back; nothing is kept
 * between the calls. A bad status or a wrong outer structure is an error, while a single bad entry
 * is only passed over.
 */
#include "ai/model_list.h"

#include "ai/chat_request.h"
#include "ascii.h"
#include "json_member.h"

#include <algorithm>
#include <set>

#include <nlohmann/json.hpp>

namespace velnarod::ai {

namespace {

using Json = nlohmann::json;

// An id as a select can show it and a request can carry it.
bool usableId(const std::string& id) {
    return !id.empty() && id.size() <= kMaxModelIdBytes && !hasAsciiControl(id);
}

}  // namespace

HttpRequest buildModelListRequest(const std::string& apiBase, const std::string& apiKey) {
    HttpRequest request;
    request.method = "GET";
    request.url = effectiveApiBase(apiBase) + "/models";
    addBearer(request, apiKey);
    request.headers.emplace_back("Accept", "application/json");
    return request;
}

Result<std::vector<std::string>> readModelList(const HttpResponse& response) {
    if (response.status < 200 || response.status >= 300) {
        return std::unexpected(statusError(response));
    }
    const Json reply = parseLenientJson(response.body);
    if (!reply.is_object()) {
        return fail(ErrorKind::InvalidReply, "invalid model list: not a JSON object");
    }
    const auto data = reply.find("data");
    if (data == reply.end() || !data->is_array()) {
        return fail(ErrorKind::InvalidReply, "invalid model list: data is not a list");
    }
    std::vector<std::string> models;
    std::set<std::string, std::less<>> seen;
    for (const Json& entry : *data) {
        // Counts the ids accepted, not the entries read: skipped entries and duplicates use up
        // none of the limit.
        if (models.size() == kMaxListedModels) {
            break;
        }
        if (!entry.is_object() || !entry.contains("id") || !entry["id"].is_string()) {
            continue;
        }
        std::string id = entry["id"].get<std::string>();
        // An unusable id never enters the set. insert copies the id, so it can still be moved into
        // the list; for a, b, a the second a is refused and the result is a, b.
        if (usableId(id) && seen.insert(id).second) {
            models.push_back(std::move(id));
        }
    }
    return models;
}

std::vector<std::string> mergeModels(const std::vector<std::string>& catalogue,
                                     const std::vector<std::string>& listed) {
    std::vector<std::string> merged = catalogue;
    for (const std::string& id : listed) {
        // Searches merged rather than catalogue, so an id repeated within listed is added once
        // too.
        if (std::find(merged.begin(), merged.end(), id) == merged.end()) {
            merged.push_back(id);
        }
    }
    return merged;
}

}  // namespace velnarod::ai
