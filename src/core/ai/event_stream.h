#pragma once

// A reader of server-sent events (the text/event-stream format) that takes
// the body in pieces of any size, as they come off the network. It only
// splits lines and gathers the "data" fields of each event; it knows nothing
// of what the events mean, so it can be fed arbitrary bytes.

#include <string>
#include <string_view>
#include <vector>

namespace velnarod::ai {

class EventStreamReader {
public:
    // Reads the next bytes; the data of each event they complete is appended
    // to `events` (the event's "data" lines joined by line feeds).
    void feed(std::string_view bytes, std::vector<std::string>& events);

    // The body has ended: an event that lacks only its closing empty line is
    // taken as complete, since some servers end the stream without it.
    void finish(std::vector<std::string>& events);

private:
    void takeLine(std::string_view line, std::vector<std::string>& events);
    void dispatch(std::vector<std::string>& events);

    std::string line_;  // the line being read, without its end
    std::string data_;  // the data of the event being read
    bool hasData_ = false;
    bool afterCr_ = false;  // a line ended in CR: an LF right after it belongs to it
};

}  // namespace velnarod::ai
