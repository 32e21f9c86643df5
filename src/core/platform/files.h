#pragma once

#include "error.h"

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace velnarod::platform {

// Paths are UTF-8 text inside the program; these convert at the edge so that
// non-ASCII names survive on Windows too.
std::filesystem::path toPath(std::string_view utf8);
std::string fromPath(const std::filesystem::path& path);

// Joins path elements with the platform's separator.
std::string joinPath(std::string_view a, std::string_view b);

// Creates the folder and every missing parent (mode 0755 where it applies).
Status makeDirectories(const std::string& dir);

Result<std::string> readFile(const std::string& path);

// A new, empty folder "<prefix><random>" inside `parent` that nobody else
// made, readable by its owner only where the platform has permission bits.
Result<std::string> makeFreshFolder(const std::string& parent, std::string_view prefix);

// Replaces the whole file in one step: the bytes go to a temporary file in the
// same folder, which is flushed to disk and renamed over the destination. A
// failure at any point leaves the destination as it was. The new file gets
// the given permission bits where the platform has them. After a successful
// replacement, temporary files that an interrupted earlier replacement of the
// same file left behind are removed.
Status replaceFile(const std::string& path, std::string_view bytes, unsigned mode);

// Removes "<path>.tmp-<suffix>" files that replaceFile left when the process
// was killed in the middle; used by replaceFile itself.
void removeStaleTemporaries(const std::string& path);

// Creates an empty file that did not exist (mode 0644 where it applies);
// false when something already has that name.
Result<bool> createNewFile(const std::string& path);

// Renames `from` to `to` unless `to` exists, in which case it gives false and
// changes nothing.
Result<bool> renameNoReplace(const std::string& from, const std::string& to);

// Tries `use` with stem + ext, then stem + "_2" + ext, "_3", ... until it does
// not report the name as taken (false); gives the name it took.
Result<std::string> useFreeName(const std::string& stem, const std::string& ext,
                                const std::function<Result<bool>(const std::string&)>& use);

}  // namespace velnarod::platform
