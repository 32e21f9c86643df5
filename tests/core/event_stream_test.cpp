/*
 * Checks the two layers that read a streamed chat reply. EventStreamReader cuts raw bytes into the
 * data of server-sent events, keeping an unfinished line between calls to feed; ChatStream reads
 * each event as JSON and gathers the text, the finish reason, an error and the end mark. Input may
 * arrive in pieces of any size, and finish tells the reader that no more will come.
 */
#include "ai/chat_stream.h"
#include "ai/event_stream.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace velnarod::ai {
namespace {

// The events of a stream fed whole, then byte by byte: a piece boundary
// anywhere must not change them.
std::vector<std::string> eventsOf(const std::string& body) {
    // Each reader keeps the unfinished line of its own stream, so the two ways of feeding need
    // separate readers.
    std::vector<std::string> whole, bytewise;
    EventStreamReader a, b;
    a.feed(body, whole);
    a.finish(whole);
    for (const char c : body) {
        b.feed(std::string_view(&c, 1), bytewise);
    }
    // finish hands out an event still waiting for its empty line, as in the row that ends in
    // "data: [DONE]".
    b.finish(bytewise);
    EXPECT_EQ(whole, bytewise) << body;
    return whole;
}

TEST(EventStreamReaderTest, SplitsEventsWhereverThePiecesEnd) {
    struct Case {
        const char* name;
        std::string body;
        std::vector<std::string> events;
    };
    // Only one space after the colon belongs to the syntax, so "data:  c" yields " c". Fed byte by
    // byte, the CRLF row brings CR and LF in separate calls, and the pair must still count as one
    // line end, or an extra empty line would split events.
    const std::vector<Case> cases = {
        {"LF", "data: a\n\ndata: b\n\n", {"a", "b"}},
        {"CRLF", "data: a\r\n\r\ndata: b\r\n\r\n", {"a", "b"}},
        {"bare CR", "data: a\r\rdata: b\r\r", {"a", "b"}},
        {"lines joined by LF", "data: a\ndata:b\ndata:  c\n\n", {"a\nb\n c"}},
        {"comments and other fields",
         ": keep-alive\nevent: x\nid: 3\ndata: a\nretry: 9\n\n",
         {"a"}},
        {"empty data is an event", "data\n\ndata:\n\n", {"", ""}},
        {"no data is no event", "event: ping\n\n\n\n", {}},
        {"last event without its empty line", "data: a\n\ndata: [DONE]", {"a", "[DONE]"}},
        {"colon inside the value", "data: {\"a\":1}\n\n", {"{\"a\":1}"}},
        {"field without colon", "data\n\n", {""}},
        {"nothing", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(eventsOf(c.body), c.events);
    }
}

// The reason is pasted in as raw JSON, so a string has to bring its own quotes, as in
// "\"length\"", while the default is a JSON null.
std::string chunk(const std::string& deltaJson, const std::string& reason = "null") {
    return "data: {\"choices\":[{\"index\":0,\"delta\":" + deltaJson +
           ",\"finish_reason\":" + reason + "}]}\n\n";
}

TEST(ChatStreamTest, GathersTheAnswerAndHowItEnded) {
    ChatStream stream;
    stream.feed(chunk(R"({"role":"assistant","content":""})") + ": ping\n\n" +
                chunk(R"({"content":"Hel"})"));
    EXPECT_EQ(stream.text(), "Hel");
    EXPECT_TRUE(stream.sawEvents());
    stream.feed(chunk(R"({"content":"lo \u4e16"})") + chunk("{}", "\"length\"") +
                "data: [DONE]\n\n" + chunk(R"({"content":"late"})"));
    stream.finish();
    EXPECT_EQ(stream.text(), "Hello \xE4\xB8\x96");
    EXPECT_EQ(stream.finishReason(), "length");
    EXPECT_TRUE(stream.done());
    EXPECT_FALSE(stream.error());
}

TEST(ChatStreamTest, ToleratesBrokenChunksAndReportsAnErrorObject) {
    ChatStream stream;
    // Chunks that are not JSON, not an object, without choices or with content that is no string
    // are skipped without ending the stream. The error object does end the gathering: "b" comes
    // after it and is not added.
    stream.feed("data: {not json\n\n" + chunk(R"({"content":"a"})") + "data: [1,2]\n\n" +
                "data: {\"choices\":[]}\n\n" + chunk(R"({"content":42})") +
                "data: {\"error\":{\"message\":\"overloaded\",\"code\":503}}\n\n" +
                chunk(R"({"content":"b"})"));
    EXPECT_EQ(stream.text(), "a");
    ASSERT_TRUE(stream.error());
    EXPECT_EQ(*stream.error(), "overloaded");
    // Only the [DONE] event sets done; an error leaves it false.
    EXPECT_FALSE(stream.done());
}

TEST(ChatStreamTest, InvalidBytesInAnEventBecomeReplacementCharacters) {
    // A character cut between two events: its first byte ends one, the rest
    // open the next.
    ChatStream stream;
    // Each event is decoded by itself, so the halves E4 and B8 96 are not joined again: each of
    // the three stray bytes becomes one U+FFFD, written EF BF BD.
    stream.feed(chunk("{\"content\":\"a\xE4\"}") + chunk("{\"content\":\"\xB8\x96z\"}"));
    EXPECT_EQ(stream.text(), "a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDz");
}

TEST(ChatStreamTest, PlainJsonIsNoEventStream) {
    ChatStream stream;
    stream.feed(R"({"choices":[{"message":{"content":"x"}}]})");
    stream.finish();
    EXPECT_FALSE(stream.sawEvents());
    EXPECT_EQ(stream.text(), "");

    // Nor is one whose later lines look like events: a body that opens as
    // JSON is one document, read whole elsewhere.
    ChatStream later;
    // A blank first piece settles nothing yet; the "[" in the next one decides that this is JSON.
    later.feed(" \n");
    later.feed("[1]\n\ndata: {\"choices\":[{\"delta\":{\"content\":\"y\"}}]}\n\n");
    later.finish();
    EXPECT_FALSE(later.sawEvents());
    EXPECT_EQ(later.text(), "");
}

}  // namespace
}  // namespace velnarod::ai
