#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace velnarod::services {

// Cuts a byte stream into lines, without their line end ("\n" or "\r\n"); a
// last piece without a line feed counts as a line too. A line longer than the
// limit is handed on in pieces of the limit's size, so a child that never
// writes a line feed cannot make us hold all it writes.
class LineSplitter {
public:
    using Handler = std::function<void(std::string_view line)>;

    explicit LineSplitter(std::size_t limit = 64u << 20) : limit_(limit) {}

    void feed(std::string_view bytes, const Handler& onLine);
    void finish(const Handler& onLine);

private:
    std::size_t limit_;
    std::string pending_;
};

}  // namespace velnarod::services
