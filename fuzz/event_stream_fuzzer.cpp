// The event-stream reader and the chat stream on any bytes, cut into pieces
// anywhere: the pieces never change the events, and the answer is always
// well-formed UTF-8 however broken the input.

#include "ai/chat_stream.h"
#include "ai/event_stream.h"
#include "fuzz_check.h"
#include "utf8.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

using namespace velnarod;

namespace {

// The first byte chooses where the rest is cut: every (seed + 1)-th byte
// ends a piece, so seeds cover single bytes up to whole bodies.
std::vector<std::string_view> pieces(std::string_view body, std::uint8_t seed) {
    std::vector<std::string_view> out;
    const std::size_t size = std::size_t{seed} + 1;
    for (std::size_t at = 0; at < body.size(); at += size) {
        out.push_back(body.substr(at, size));
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::string_view body(reinterpret_cast<const char*>(data) + 1, size - 1);

    std::vector<std::string> whole, cut;
    ai::EventStreamReader a, b;
    a.feed(body, whole);
    a.finish(whole);
    for (const std::string_view piece : pieces(body, data[0])) {
        b.feed(piece, cut);
    }
    b.finish(cut);
    FUZZ_CHECK(whole == cut);

    ai::ChatStream wholeStream, cutStream;
    wholeStream.feed(body);
    wholeStream.finish();
    for (const std::string_view piece : pieces(body, data[0])) {
        cutStream.feed(piece);
    }
    cutStream.finish();
    FUZZ_CHECK(wholeStream.text() == cutStream.text());
    FUZZ_CHECK(wholeStream.reasoning() == cutStream.reasoning());
    FUZZ_CHECK(wholeStream.usage() == cutStream.usage());
    FUZZ_CHECK(wholeStream.done() == cutStream.done());
    FUZZ_CHECK(wholeStream.finishReason() == cutStream.finishReason());
    FUZZ_CHECK(repairUtf8(wholeStream.text()) == wholeStream.text());
    FUZZ_CHECK(repairUtf8(wholeStream.reasoning()) == wholeStream.reasoning());
    // A body that opens as a JSON document is one plain reply, whatever follows.
    const auto first = body.find_first_not_of(" \t\r\n");
    const bool plainJson =
        first != std::string_view::npos && (body[first] == '{' || body[first] == '[');
    FUZZ_CHECK(wholeStream.sawEvents() == (!whole.empty() && !plainJson));
    return 0;
}
