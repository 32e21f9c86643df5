// The chat reply reader on any status and body: it never fails to answer,
// and a successful reply's text is the first choice's content as any JSON
// reader sees it.

#include "ai/chat_request.h"
#include "fuzz_check.h"
#include "utf8.h"

#include <cstddef>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

using namespace velnarod;

namespace {

int statusFrom(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 200;
    }
    // Mostly success, sometimes any status the transport could hand over.
    return data[0] < 0xC0 ? 200 : 100 + (data[0] - 0xC0) * 8;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ai::HttpResponse response;
    response.status = statusFrom(data, size);
    if (size > 0) {
        response.body.assign(reinterpret_cast<const char*>(data) + 1, size - 1);
    }
    const auto reply = ai::readChatReply(response);
    if (!reply) {
        FUZZ_CHECK(!reply.error().text().empty());
        return 0;
    }
    FUZZ_CHECK(response.status >= 200 && response.status < 400);
    // Invalid UTF-8 is read as U+FFFD, so the body is compared in that form.
    auto json = nlohmann::json::parse(repairUtf8(response.body), nullptr, false);
    FUZZ_CHECK(json.is_object());
    if (reply->text) {
        const auto& content = json["choices"][0]["message"]["content"];
        FUZZ_CHECK(content.is_null() ? reply->text->empty()
                                     : content.get<std::string>() == *reply->text);
    }
    return 0;
}
