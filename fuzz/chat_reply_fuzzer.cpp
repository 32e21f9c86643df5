// The chat reply reader on any status and body: it never fails to answer,
// and a successful reply's text is the first choice's content as any JSON
// reader sees it, less a leading think block, which is reasoning.

#include "ai/chat_request.h"
#include "ai/think_filter.h"
#include "fuzz_check.h"
#include "utf8.h"

#include <cstddef>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

using namespace velnarod;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const ai::HttpResponse response = fuzzResponse(data, size);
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
        std::string answer;
        if (!content.is_null()) {
            ai::ThinkFilter thoughts;
            answer = thoughts.feed(content.get<std::string>()).answer + thoughts.finish().answer;
        }
        FUZZ_CHECK(answer == *reply->text);
    }
    return 0;
}
