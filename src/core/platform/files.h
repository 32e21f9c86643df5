#pragma once

#include "error.h"

#include <filesystem>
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

// Replaces the whole file in one step: the bytes go to a temporary file in the
// same folder, which is flushed to disk and renamed over the destination. A
// failure at any point leaves the destination as it was. The new file gets
// the given permission bits where the platform has them.
Status replaceFile(const std::string& path, std::string_view bytes, unsigned mode);

}  // namespace velnarod::platform
