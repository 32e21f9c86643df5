#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace velnarod::services {

// Cuts a byte stream into lines, without their line end ("\n" or "\r\n"); a
// last piece without a line feed counts as a line too. A line longer than the
// limit is cut to its first `limit` bytes (ending on a whole UTF-8
// character) and the rest of it is skipped as it comes, so a child that
// writes without a line feed costs at most the limit.
class LineSplitter {
public:
    using Handler = std::function<void(std::string_view line)>;

    explicit LineSplitter(std::size_t limit) : limit_(limit) {}

    void feed(std::string_view bytes, const Handler& onLine);
    void finish(const Handler& onLine);

private:
    void keep(std::string_view piece);
    void hand(const Handler& onLine);

    std::size_t limit_;
    std::string pending_;
    bool skipping_ = false;  // the line passed the limit; its rest goes
};

}  // namespace velnarod::services
