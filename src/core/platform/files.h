#pragma once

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

}  // namespace velnarod::platform
