#include "ai/event_stream.h"

namespace velnarod::ai {

namespace {

// Where the line ends: two searches of one byte each, since find_first_of
// looks the pair up again at every byte of a line of many kilobytes.
std::size_t lineEnd(std::string_view bytes) {
    const std::size_t lf = bytes.find('\n');
    const std::size_t cr = bytes.substr(0, lf).find('\r');
    return cr == std::string_view::npos ? lf : cr;
}

}  // namespace

void EventStreamReader::feed(std::string_view bytes, std::vector<std::string>& events) {
    while (!bytes.empty()) {
        if (afterCr_ && bytes.front() == '\n') {
            bytes.remove_prefix(1);
        }
        afterCr_ = false;
        const auto end = lineEnd(bytes);
        if (end == std::string_view::npos) {
            line_.append(bytes);
            return;
        }
        afterCr_ = bytes[end] == '\r';
        if (line_.empty()) {
            takeLine(bytes.substr(0, end), events);  // a whole line in the piece
        } else {
            line_.append(bytes.substr(0, end));
            takeLine(line_, events);
            line_.clear();
        }
        bytes.remove_prefix(end + 1);
    }
}

void EventStreamReader::finish(std::vector<std::string>& events) {
    if (!line_.empty()) {
        takeLine(line_, events);
        line_.clear();
    }
    dispatch(events);
    afterCr_ = false;
}

void EventStreamReader::takeLine(std::string_view line, std::vector<std::string>& events) {
    if (line.empty()) {
        dispatch(events);
    } else if (line.front() != ':') {  // a line opened by a colon is a comment
        const auto colon = line.find(':');
        const std::string_view field = line.substr(0, colon);
        std::string_view value =
            colon == std::string_view::npos ? std::string_view() : line.substr(colon + 1);
        if (value.starts_with(' ')) {
            value.remove_prefix(1);
        }
        if (field == "data") {
            if (hasData_) {
                data_.push_back('\n');
            }
            data_.append(value);
            hasData_ = true;
        }
    }
}

void EventStreamReader::dispatch(std::vector<std::string>& events) {
    if (hasData_) {
        events.push_back(std::move(data_));
    }
    data_.clear();
    hasData_ = false;
}

}  // namespace velnarod::ai
