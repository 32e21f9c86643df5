#pragma once

// Pieces of CreateProcessW that every kind of child start shares.

#include "error.h"

#include <optional>
#include <string>
#include <vector>

#include <windows.h>

namespace velnarod::platform {

// Limits what the child inherits to its three stream handles.
class InheritList {
public:
    explicit InheritList(std::vector<HANDLE> handles) : handles_(std::move(handles)) {
        SIZE_T size = 0;
        InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        storage_.resize(size);
        list_ = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
        ok_ =
            InitializeProcThreadAttributeList(list_, 1, 0, &size) &&
            UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                      handles_.size() * sizeof(HANDLE), nullptr, nullptr);
    }
    ~InheritList() {
        if (list_ != nullptr) {
            DeleteProcThreadAttributeList(list_);
        }
    }
    InheritList(const InheritList&) = delete;
    InheritList& operator=(const InheritList&) = delete;

    bool ok() const { return ok_; }
    LPPROC_THREAD_ATTRIBUTE_LIST get() const { return list_; }

private:
    std::vector<HANDLE> handles_;
    std::vector<char> storage_;
    LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
    bool ok_ = false;
};

// The environment block CreateProcessW wants: sorted by name without regard
// to case, each entry ended by a NUL, the whole ended by one more.
std::wstring environmentBlock(const std::vector<std::string>& entries);

// What CreateProcessW needs to start a program with its arguments.
struct Launch {
    std::string path;  // the program as found, for error texts
    std::wstring app;  // its application name
    std::wstring cmd;  // the command line, writable as CreateProcessW wants
    std::wstring env;  // the environment block, when the child gets its own
    DWORD flags = 0;   // CREATE_UNICODE_ENVIRONMENT with an own environment
    bool ownEnvironment = false;

    wchar_t* environment() { return ownEnvironment ? env.data() : nullptr; }
};

// Finds `program` (a path, or a name looked up on the search path) and
// prepares its command line with `args` and its environment (nothing: ours).
Result<Launch> prepareLaunch(const std::string& program, const std::vector<std::string>& args,
                             const std::optional<std::vector<std::string>>& environment);

}  // namespace velnarod::platform
