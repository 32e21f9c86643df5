#pragma once

// Helpers for tests that start Windows child programs, such as the probe
// child (probe_child_win.cpp), which reports what it was given to the file
// named by VELNAROD_PROBE_OUT.

#ifdef _WIN32

#include "platform/files.h"
#include "platform/text_win.h"

#include <filesystem>
#include <string>

#include <windows.h>

namespace velnarod::test {

// The path with Windows separators throughout, as Windows reports paths.
inline std::string nativePath(const std::string& path) {
    return platform::fromPath(platform::toPath(path).make_preferred());
}

// A copy of the probe at `path` (folders created), so that it runs from there
// under whatever name a test needs ("python.exe", "jupyter.exe", ...).
inline std::string placeProbe(const std::string& path) {
    std::filesystem::create_directories(platform::toPath(path).parent_path());
    std::filesystem::copy_file(platform::toPath(VELNAROD_PROBE_CHILD), platform::toPath(path),
                               std::filesystem::copy_options::overwrite_existing);
    return path;
}

}  // namespace velnarod::test

#endif
