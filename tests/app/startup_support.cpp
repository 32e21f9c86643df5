/*
 * Helps tests read a child's log without its changing times, and tells them whether the machine's
 * own fonts would disturb a font test.
 */
#include "startup_support.h"

#include "platform/fonts.h"
#include "startup/font_setup.h"

#include <cctype>

namespace velnarod::test {
namespace {

bool hasLogPrefix(const std::string& line) {
    const std::string shape = "dddd/dd/dd dd:dd:dd ";
    if (line.size() < shape.size()) {
        return false;
    }
    for (std::size_t i = 0; i < shape.size(); ++i) {
        const bool digit = std::isdigit(static_cast<unsigned char>(line[i])) != 0;
        // A 'd' in the shape takes any digit; any other character must match exactly.
        if (shape[i] == 'd' ? !digit : line[i] != shape[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::vector<std::string> messagesOf(const std::string& err) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < err.size()) {
        std::size_t end = err.find('\n', start);
        end = end == std::string::npos ? err.size() : end;
        const std::string line = err.substr(start, end - start);
        // 20 is the length of the shape in hasLogPrefix(); the two must change together. A final
        // line break adds no empty line: "a\n" gives just "a".
        lines.push_back(hasLogPrefix(line) ? line.substr(20) : line);
        start = end + 1;
    }
    return lines;
}

bool systemFontsQualify() {
    const std::vector<std::string> system = {"/usr/share/fonts", "/usr/local/share/fonts"};
    return startup::findChineseFont(platform::listFontFiles(system)).has_value();
}

}  // namespace velnarod::test
