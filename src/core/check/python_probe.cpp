/*
 * Builds the script that makes a Python describe itself, and turns what it prints into a
 * PythonProbe. Script and reader share a contract: the member names version, executable and
 * modules, and the names in kJupyterModules, must agree on both sides. readPythonProbe checks the
 * members in turn and gives up with InvalidReply at the first that is absent or of the wrong type;
 * the filled struct then judges age and missing modules from its own fields. readLauncherList
 * stands apart and cuts interpreter paths out of a launcher's listing.
 */
#include "check/python_probe.h"

#include "ascii.h"
#include "json_member.h"

#include <charconv>

#include <nlohmann/json.hpp>

namespace velnarod::check {
namespace {

using Json = nlohmann::json;

constexpr std::string_view kBlank = " \t\r\n";

// The result is a view into the caller's text and must not outlive it. Text of blanks alone gives
// an empty view; the early return keeps npos away from substr, which would throw.
std::string_view trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(kBlank);
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(kBlank) - first + 1);
}

std::string_view lastLine(std::string_view text) {
    // Trimming first drops the final line break; otherwise "note\n{}\n" would give the empty piece
    // after the last '\n' instead of "{}".
    text = trimmed(text);
    const std::size_t end = text.find_last_of('\n');
    return end == std::string_view::npos ? text : trimmed(text.substr(end + 1));
}

// The leading decimal number of `text`, which moves past it.
std::optional<int> leadingNumber(std::string_view& text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars reads a minus sign for an int, so a negative value is refused here; a number too
    // large for int arrives as an error.
    if (error != std::errc() || end == text.data() || value < 0) {
        return std::nullopt;
    }
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    return value;
}

// "3.12.10" gives 3, then 12, and ".10" stays unread. The probe is written only after both numbers
// are known, so a failure leaves it unchanged.
bool readVersion(std::string_view version, PythonProbe& probe) {
    const auto major = leadingNumber(version);
    if (!major || version.empty() || version.front() != '.') {
        return false;
    }
    version.remove_prefix(1);
    const auto minor = leadingNumber(version);
    if (!minor) {
        return false;
    }
    probe.major = *major;
    probe.minor = *minor;
    return true;
}

Error invalid(const std::string& why) {
    return Error(ErrorKind::InvalidReply, "invalid Python probe: " + why);
}

}  // namespace

bool PythonProbe::tooOld() const {
    // The minor number counts only when the majors are equal: 3.7 is too old, 4.0 is not, although
    // 0 is below 8.
    return major < kMinimumMajor || (major == kMinimumMajor && minor < kMinimumMinor);
}

std::vector<std::string> PythonProbe::missingModules() const {
    std::vector<std::string> missing;
    for (const std::string_view name : kJupyterModules) {
        const auto it = modules.find(name);
        // A name absent from the map counts as missing, so a probe that was never filled lacks
        // them all.
        if (it == modules.end() || !it->second) {
            missing.emplace_back(name);
        }
    }
    return missing;
}

std::string pythonProbeScript() {
    std::string names;
    for (const std::string_view name : kJupyterModules) {
        // The comma after each name keeps the Python parentheses a tuple even with one name;
        // without it the script would loop over the letters of a string. Names go in unescaped, so
        // they must hold no quote or backslash.
        names += "'" + std::string(name) + "',";
    }
    // ASCII JSON: a console's code page cannot garble a user's name in a path.
    return "import sys, json, importlib.util\n"
           "def present(name):\n"
           "    try:\n"
           "        return importlib.util.find_spec(name) is not None\n"
           "    except Exception:\n"
           "        return False\n"
           "print(json.dumps({'version': '%d.%d.%d' % tuple(sys.version_info[:3]),\n"
           "                  'executable': sys.executable or '',\n"
           "                  'modules': {n: present(n) for n in (" +
           names + ")}}))\n";
}

Result<PythonProbe> readPythonProbe(std::string_view output) {
    if (output.size() > kMaxProbeOutputBytes) {
        return std::unexpected(invalid("output too long"));
    }
    const Json answer = parseLenientJson(lastLine(output));
    if (!answer.is_object()) {
        return std::unexpected(invalid("not a JSON object"));
    }
    PythonProbe probe;
    const auto version = answer.find("version");
    // The order matters: get_ref throws on a value that is not a string, so the type is tested
    // before readVersion runs.
    if (version == answer.end() || !version->is_string() ||
        !readVersion(version->get_ref<const std::string&>(), probe)) {
        return std::unexpected(invalid("no version"));
    }
    probe.version = version->get<std::string>();
    const auto executable = answer.find("executable");
    if (executable == answer.end() || !executable->is_string()) {
        return std::unexpected(invalid("no executable"));
    }
    probe.executable = executable->get<std::string>();
    const auto modules = answer.find("modules");
    if (modules == answer.end() || !modules->is_object()) {
        return std::unexpected(invalid("no modules"));
    }
    // Going through the program's own list gives the map an entry for each expected name and drops
    // names the answer adds.
    for (const std::string_view name : kJupyterModules) {
        const auto it = modules->find(std::string(name));
        probe.modules[std::string(name)] =
            it != modules->end() && it->is_boolean() && it->get<bool>();
    }
    return probe;
}

std::vector<std::string> readLauncherList(std::string_view output) {
    std::vector<std::string> interpreters;
    while (!output.empty()) {
        const std::size_t end = output.find('\n');
        std::string_view line = trimmed(output.substr(0, end));
        // Each pass removes the line and its '\n', or all that is left when there is none, so the
        // loop ends.
        output.remove_prefix(end == std::string_view::npos ? output.size() : end + 1);
        if (line.empty() || line.front() != '-') {
            continue;
        }
        // Only the first gap splits the line, so spaces inside a path survive. " -V:3.12 *   C:\My
        // Py\python.exe" loses the tag, then the star, and leaves "C:\My Py\python.exe". A tag
        // with nothing after it becomes empty and is skipped.
        const std::size_t gap = line.find_first_of(kBlank);
        line = gap == std::string_view::npos ? std::string_view() : trimmed(line.substr(gap));
        if (line.starts_with('*')) {
            line = trimmed(line.substr(1));
        }
        if (!line.empty() && !hasAsciiControl(line)) {
            interpreters.emplace_back(line);
        }
    }
    return interpreters;
}

}  // namespace velnarod::check
