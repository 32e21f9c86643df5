/*
 * Reads and writes a project's two JSON documents, the index of its versions and the prompts
 * behind them, and picks names for version files and project folders. Reading goes on past bad
 * entries: readVersion marks them damaged, and the writers leave them out. Prompts are joined to
 * versions by file name, so parseProjectIndex has to fill the index before readPrompts runs on it.
 * versionNumber is the one rule for version file names, shared by readVersion, isVersionFile and
 * nextVersionFile.
 */
#include "history/project_index.h"

#include "ascii.h"
#include "json_member.h"
#include "json_writer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace velnarod::history {

namespace {

using Json = nlohmann::json;

constexpr int kFormat = 1;

// These tables serve both directions: fromName reads the texts, originName and checkStateName
// write them. Each enum value needs a row, because the writers use the match without testing for
// the end. Changing a text makes entries stored with the old one read as damaged.
constexpr std::array kOrigins = {std::pair{Origin::Generated, std::string_view("generated")},
                                 std::pair{Origin::FollowUp, std::string_view("follow-up")},
                                 std::pair{Origin::Repaired, std::string_view("repaired")}};
constexpr std::array kChecks = {std::pair{CheckState::Unchecked, std::string_view("unchecked")},
                                std::pair{CheckState::Passed, std::string_view("passed")},
                                std::pair{CheckState::Failed, std::string_view("failed")}};

// Value cannot be deduced from the arguments, so callers name both template types. A missing
// member arrives as a null Json, which is not a string and gives nothing.
template <typename Table, typename Value>
std::optional<Value> fromName(const Table& table, const Json& name) {
    if (!name.is_string()) {
        return std::nullopt;
    }
    for (const auto& [value, text] : table) {
        if (name.get<std::string>() == text) {
            return value;
        }
    }
    return std::nullopt;
}

// A version file name is "v" and digits and ".ipynb", nothing that could
// reach outside the project folder.
std::optional<int> versionNumber(std::string_view file) {
    if (!file.starts_with('v') || !file.ends_with(".ipynb")) {
        return std::nullopt;
    }
    // The two tests above ensure at least seven characters, so the length cannot wrap below zero.
    // "v0012.ipynb" has 11, which leaves the four digits "0012" and the number 12.
    const std::string_view digits = file.substr(1, file.size() - 1 - 6);
    int number = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    // from_chars stops at the first character it cannot use, so "12a" is caught by the end test. A
    // number too large for int sets ec, and "-5" parses but is negative.
    if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() || number < 0) {
        return std::nullopt;
    }
    return number;
}

// Leaves out as it was when there is no text to read, so a caller with an optional member can
// ignore the result.
bool readString(const Json& entry, const char* name, std::string& out) {
    auto text = stringMember(entry, name);
    if (!text) {
        return false;
    }
    out = std::move(*text);
    return true;
}

Version readVersion(const Json& entry) {
    Version v;
    // Without a valid file name the entry refers to nothing. The name is cleared so that no caller
    // can use it as a path, and the other members are not read.
    if (!entry.is_object() || !readString(entry, "file", v.file) || !versionNumber(v.file)) {
        v.file.clear();
        v.damaged = true;
        return v;
    }
    const auto origin =
        fromName<decltype(kOrigins), Origin>(kOrigins, entry.value("origin", Json()));
    const auto check =
        fromName<decltype(kChecks), CheckState>(kChecks, entry.value("check", Json()));
    const auto cells = entry.find("cells");
    bool whole = origin && check && cells != entry.end() && cells->is_number_integer();
    for (auto [name, field] : {std::pair{"task", &v.task}, std::pair{"provider", &v.provider},
                               std::pair{"model", &v.model}, std::pair{"created", &v.created}}) {
        // readString stands before "&& whole" so that it runs even after an earlier member failed;
        // a damaged entry thus keeps every text that could be read.
        whole = readString(entry, name, *field) && whole;
    }
    // Optional members: absent in a new generation's entry.
    readString(entry, "instruction", v.instruction);
    readString(entry, "prompt", v.prompt);
    readString(entry, "parent", v.parent);
    v.origin = origin.value_or(Origin::Generated);
    v.check = check.value_or(CheckState::Unchecked);
    // cells may be the end iterator, and is dereferenced only when whole has shown that it is an
    // integer member. Clamping to 0 through 1073741824 makes the value fit an int: -3 becomes 0.
    v.cells = whole ? std::clamp<std::int64_t>(cells->get<std::int64_t>(), 0, 1 << 30) : 0;
    v.damaged = !whole;
    return v;
}

// Empty optional members are left out, matching how readVersion treats their absence. The prompt
// is not written here; it goes to the document of writePrompts.
json::Value versionValue(const Version& v) {
    json::Value entry = json::Value::object();
    entry["file"] = v.file;
    entry["origin"] = originName(v.origin);
    entry["task"] = v.task;
    if (!v.instruction.empty()) {
        entry["instruction"] = v.instruction;
    }
    entry["provider"] = v.provider;
    entry["model"] = v.model;
    entry["created"] = v.created;
    entry["cells"] = v.cells;
    entry["check"] = checkStateName(v.check);
    if (!v.parent.empty()) {
        entry["parent"] = v.parent;
    }
    return entry;
}

// Windows reserves device names whatever extension follows, so only the part before the first dot
// counts: "con.txt" is tested as "CON". "COM1" is reserved, while "COM10" has five characters and
// passes.
bool reservedOnWindows(std::string_view name) {
    const std::string upper = asciiUpper(name.substr(0, name.find('.')));
    constexpr std::array kReserved = {"CON", "PRN", "AUX", "NUL"};
    if (std::find(kReserved.begin(), kReserved.end(), upper) != kReserved.end()) {
        return true;
    }
    return upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")) &&
           upper[3] >= '0' && upper[3] <= '9';
}

}  // namespace

std::string_view originName(Origin origin) {
    return std::find_if(kOrigins.begin(), kOrigins.end(),
                        [&](const auto& entry) { return entry.first == origin; })
        ->second;
}

std::string_view checkStateName(CheckState state) {
    return std::find_if(kChecks.begin(), kChecks.end(),
                        [&](const auto& entry) { return entry.first == state; })
        ->second;
}

// Only a text that is not an object is refused. A missing project name stays empty, a missing
// version list gives no versions, and each element of the list gives one Version, damaged or not.
Result<ProjectIndex> parseProjectIndex(std::string_view text) {
    const Json doc = parseLenientJson(text);
    if (!doc.is_object()) {
        return fail(ErrorKind::InvalidReply, "not a project index");
    }
    ProjectIndex index;
    readString(doc, "project", index.project);
    const auto versions = doc.find("versions");
    if (versions != doc.end() && versions->is_array()) {
        for (const Json& entry : *versions) {
            index.versions.push_back(readVersion(entry));
        }
    }
    return index;
}

std::string writeProjectIndex(const ProjectIndex& index) {
    json::Value doc = json::Value::object();
    doc["format"] = kFormat;
    doc["project"] = index.project;
    doc["versions"] = json::Value::array();
    for (const Version& v : index.versions) {
        // A damaged entry is left out: its file, if any, is found again by
        // listing the folder, and what it said could not be read anyway.
        if (!v.damaged) {
            doc["versions"].push_back(versionValue(v));
        }
    }
    return json::write(doc);
}

std::string writePrompts(const ProjectIndex& index) {
    json::Value doc = json::Value::object();
    doc["format"] = kFormat;
    doc["prompts"] = json::Value::object();
    for (const Version& v : index.versions) {
        // The file name is the key, which a damaged entry may lack.
        if (!v.damaged && !v.prompt.empty()) {
            doc["prompts"][v.file] = v.prompt;
        }
    }
    return json::write(doc);
}

// All checks come before the loop, so a refused text leaves the index unchanged.
Status readPrompts(std::string_view text, ProjectIndex& index) {
    const Json doc = parseLenientJson(text);
    const auto prompts = doc.is_object() ? doc.find("prompts") : doc.end();
    if (!doc.is_object() || prompts == doc.end() || !prompts->is_object()) {
        return fail(ErrorKind::InvalidReply, "not a prompts file");
    }
    for (Version& v : index.versions) {
        // A prompt that came with the index entry itself wins over the one stored here. Versions
        // without a file name have no key to look up, and a name not found leaves the prompt
        // empty.
        if (v.prompt.empty() && !v.file.empty()) {
            readString(*prompts, v.file.c_str(), v.prompt);
        }
    }
    return {};
}

bool isVersionFile(std::string_view file) {
    return versionNumber(file).has_value();
}

// Goes one past the highest number, so gaps are not filled: v0001 and v0003 give "v0004.ipynb". An
// empty index gives "v0001.ipynb", and a damaged entry still counts if its file name was valid.
// Four digits are a minimum width; 10000 takes five.
std::string nextVersionFile(const ProjectIndex& index) {
    int highest = 0;
    for (const Version& v : index.versions) {
        highest = std::max(highest, versionNumber(v.file).value_or(0));
    }
    return fmt::format("v{:04}.ipynb", highest + 1);
}

std::string projectFolderName(std::string_view project, const std::vector<std::string>& taken) {
    std::string base;
    for (const char c : project) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '_';
        // Other bytes become a dash, but not at the start nor after another dash, so "My
        // project!" gives "My-project-", trimmed below to "My-project". Every byte kept is ASCII,
        // so the limit of 40 cannot split a character.
        if (base.size() < 40 && (plain || (!base.empty() && base.back() != '-'))) {
            base.push_back(plain ? c : '-');
        }
    }
    while (!base.empty() && base.back() == '-') {
        base.pop_back();
    }
    // A name with no usable character, such as one written wholly in Chinese, becomes "project";
    // "con" becomes "project-con".
    if (base.empty() || reservedOnWindows(base)) {
        base = "project" + (base.empty() ? std::string() : "-" + base);
    }
    auto isTaken = [&](const std::string& name) {
        // Case is ignored because "Demo" and "demo" are the same folder on Windows.
        return std::any_of(taken.begin(), taken.end(),
                           [&](const std::string& t) { return asciiEqualFold(t, name); });
    };
    std::string name = base;
    // Each try starts from base, so a taken "demo" leads to "demo-2" and then "demo-3", not
    // "demo-2-3". The suffix may take the name past 40 characters.
    for (int n = 2; isTaken(name); ++n) {
        name = fmt::format("{}-{}", base, n);
    }
    return name;
}

// Looks in the project name and in each version's task and instruction; prompts and model names
// are not searched. A query of nothing but spaces and tabs becomes an empty needle, which is found
// in any text, so every project matches.
bool matches(const ProjectIndex& index, std::string_view query) {
    while (!query.empty() && (query.front() == ' ' || query.front() == '\t')) {
        query.remove_prefix(1);
    }
    while (!query.empty() && (query.back() == ' ' || query.back() == '\t')) {
        query.remove_suffix(1);
    }
    const std::string needle = asciiLower(query);
    auto holds = [&](const std::string& text) {
        return asciiLower(text).find(needle) != std::string::npos;
    };
    return holds(index.project) ||
           std::any_of(index.versions.begin(), index.versions.end(),
                       [&](const Version& v) { return holds(v.task) || holds(v.instruction); });
}

}  // namespace velnarod::history
