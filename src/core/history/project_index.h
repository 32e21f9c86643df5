#pragma once

// Every notebook the program made is kept: one folder per project, one
// .ipynb file per version, and beside them an index that says where each
// version came from. The notebook files stay exactly as exported; what they
// were made from lives only in the index.

#include "error.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velnarod::history {

// How a version came to be.
enum class Origin { Generated, FollowUp, Repaired };

// What the last check of a version found.
enum class CheckState { Unchecked, Passed, Failed };

struct Version {
    std::string file;  // the notebook's file name in the project folder ("v0001.ipynb")
    Origin origin = Origin::Generated;
    std::string task;         // the task the project was started with
    std::string instruction;  // of a follow-up: what was asked to change
    std::string prompt;       // the whole prompt sent (kept in the prompts file)
    std::string provider;
    std::string model;
    std::string created;  // UTC, "YYYY-MM-DDTHH:MM:SSZ"
    int cells = 0;
    CheckState check = CheckState::Unchecked;
    std::string parent;  // the version it was made from; empty for a new generation
    // The entry could not be read whole: only `file` is known, if that.
    bool damaged = false;

    bool operator==(const Version&) const = default;
};

struct ProjectIndex {
    std::string project;            // the name the user gave (and may change)
    std::vector<Version> versions;  // oldest first

    bool operator==(const ProjectIndex&) const = default;
};

// The index file of a project folder: what the History tab lists. The
// prompts, most of an index's bytes, live beside it in the prompts file, so
// that listing a long history reads only what it shows.
inline constexpr std::string_view kIndexFileName = "index.json";
inline constexpr std::string_view kPromptsFileName = "prompts.json";

// Reads an index. A damaged entry is kept, marked damaged, with whatever file
// it names, so that nothing else in the project is lost with it; only a file
// that is not an index at all fails. An index written before the prompts had
// a file of their own holds them, and they are read too.
Result<ProjectIndex> parseProjectIndex(std::string_view text);

// The index as the file holds it (through the one JSON writer), without the
// prompts: writePrompts() has them.
std::string writeProjectIndex(const ProjectIndex& index);

// The prompts file: each version's prompt under its file name.
std::string writePrompts(const ProjectIndex& index);

// Gives each version of `index` without a prompt the one the prompts file
// holds for it. Fails, changing nothing, when the text is not a prompts file;
// a member that is not text is passed over.
Status readPrompts(std::string_view text, ProjectIndex& index);

// Whether `file` is a version's file name ("v" digits ".ipynb"): nothing that
// could reach outside the project folder.
bool isVersionFile(std::string_view file);

// The file name of the next version: one past the highest number in use.
std::string nextVersionFile(const ProjectIndex& index);

// A folder name for a new project: the name's ASCII letters, digits, '-' and
// '_' (others become '-'), at most 40 of them, "project" when none are left,
// never a name Windows reserves; a number is added until it is not `taken`.
std::string projectFolderName(std::string_view project, const std::vector<std::string>& taken);

// Whether the project's name or any version's task or instruction holds the
// query, ignoring letter case (ASCII) and blanks around the query.
bool matches(const ProjectIndex& index, std::string_view query);

std::string_view originName(Origin origin);
std::string_view checkStateName(CheckState state);

}  // namespace velnarod::history
