#pragma once

// Files compiled into the program at build time (cmake/EmbedFiles.cmake
// generates the definition).

#include <optional>
#include <string_view>

namespace velnarod::embedded {

// The bytes of a compiled-in file, by its path relative to the folder it was
// embedded from ("i18n/lang/en_US.json"); nothing when there is no such file.
std::optional<std::string_view> findFile(std::string_view path);

}  // namespace velnarod::embedded
