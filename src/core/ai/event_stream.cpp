#include "ai/event_stream.h"

namespace velnarod::ai {

void EventStreamReader::feed(std::string_view bytes, std::vector<std::string>& events) {
    while (!bytes.empty()) {
        if (afterCr_ && bytes.front() == '\n') {
            bytes.remove_prefix(1);
        }
        afterCr_ = false;
        const auto end = bytes.find_first_of("\r\n");
        if (end == std::string_view::npos) {
            line_.append(bytes);
            return;
        }
        line_.append(bytes.substr(0, end));
        afterCr_ = bytes[end] == '\r';
        bytes.remove_prefix(end + 1);
        takeLine(events);
    }
}

void EventStreamReader::finish(std::vector<std::string>& events) {
    if (!line_.empty()) {
        takeLine(events);
    }
    dispatch(events);
    afterCr_ = false;
}

void EventStreamReader::takeLine(std::vector<std::string>& events) {
    const std::string_view line = line_;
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
    line_.clear();
}

void EventStreamReader::dispatch(std::vector<std::string>& events) {
    if (hasData_) {
        events.push_back(std::move(data_));
    }
    data_.clear();
    hasData_ = false;
}

}  // namespace velnarod::ai
