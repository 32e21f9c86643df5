#pragma once

// Helpers for tests that start Windows child programs, such as the probe
// child (probe_child_win.cpp), which reports what it was given to the file
// named by VELNAROD_PROBE_OUT.

#ifdef _WIN32

#include "platform/files.h"
#include "platform/text_win.h"

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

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

// Replaces this process's standard handles for the life of the object, so
// that what an inheriting child writes can be read back.
class StdHandles {
public:
    StdHandles() = default;
    ~StdHandles() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            SetStdHandle(it->first, it->second);
        }
        for (HANDLE file : files_) {
            CloseHandle(file);
        }
    }
    StdHandles(const StdHandles&) = delete;
    StdHandles& operator=(const StdHandles&) = delete;

    // Not inheritable: the start must see to that itself.
    void toFile(DWORD id, const std::string& path) {
        files_.push_back(CreateFileW(platform::widen(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                     nullptr, CREATE_ALWAYS, 0, nullptr));
        set(id, files_.back());
    }
    void set(DWORD id, HANDLE h) {
        saved_.emplace_back(id, GetStdHandle(id));
        SetStdHandle(id, h);
    }

private:
    std::vector<std::pair<DWORD, HANDLE>> saved_;
    std::vector<HANDLE> files_;
};

}  // namespace velnarod::test

#endif
