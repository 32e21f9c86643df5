#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace velnarod::services {

// A copy of the diagnostic log in a file, for a window program on Windows has
// no console to show its standard error. The file is the user's alone (0600
// where there are permission bits), and it never grows much past its limit:
// before a line would take it over, the older half is dropped.
class LogFile {
public:
    static constexpr std::int64_t kDefaultLimit = 1024 * 1024;

    explicit LogFile(std::string path, std::int64_t limit = kDefaultLimit);

    // Appends one whole line. Failures are swallowed: a log that cannot be
    // written must never stop the program or change what it does.
    void append(std::string_view line) const;

    const std::string& path() const { return path_; }

private:
    void trimFor(std::int64_t incoming) const;

    std::string path_;
    std::int64_t limit_;
};

// The newer half of a log's text, starting at the beginning of a line.
std::string newerHalf(std::string_view text);

// From now on the log also goes to the file at `path`; empty stops that.
void setLogFile(const std::string& path);

// The start-up's log: "velnarod.log" in the configuration folder.
std::string logFilePath();

}  // namespace velnarod::services
