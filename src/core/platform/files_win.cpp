/*
 * The Windows side of replacing, creating and renaming files. replaceFile writes a temporary with
 * a random suffix next to the target, flushes and closes it, and only then moves it over the
 * target; on failure the temporary is deleted. The other two functions leave the check for an
 * existing name to the system call itself and return false when it is taken.
 */
#include "platform/files.h"
#include "platform/text_win.h"

#include <random>

#include <windows.h>

namespace velnarod::platform {
namespace {

std::string randomSuffix() {
    // Each thread seeds and keeps its own generator, so no lock is needed.
    static thread_local std::mt19937 gen{std::random_device{}()};
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string s(8, '0');
    for (char& c : s) {
        c = digits[gen() % 36];
    }
    return s;
}

Status writeTemporary(HANDLE h, const std::string& tmp, std::string_view bytes) {
    while (!bytes.empty()) {
        // WriteFile counts in 32 bits, so large contents go out in pieces of at most 1 GiB: 2.5
        // GiB are asked for as 1, 1 and 0.5.
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        DWORD written = 0;
        if (!WriteFile(h, bytes.data(), chunk, &written, nullptr)) {
            return fail("write " + tmp + ": " + windowsErrorText(GetLastError()));
        }
        bytes.remove_prefix(written);
    }
    if (!FlushFileBuffers(h)) {
        return fail("sync " + tmp + ": " + windowsErrorText(GetLastError()));
    }
    return {};
}

}  // namespace

// The mode is ignored here; the file gets default security attributes.
Status replaceFile(const std::string& path, std::string_view bytes, unsigned /*mode*/) {
    const std::string tmp = path + ".tmp-" + randomSuffix();
    const std::wstring wtmp = widen(tmp);
    // CREATE_NEW refuses a name that exists, so a repeated suffix ends in an error instead of
    // overwriting another file.
    HANDLE h = CreateFileW(wtmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return fail("open " + path + ": " + windowsErrorText(GetLastError()));
    }
    Status result = writeTemporary(h, tmp, bytes);
    // The handle was opened without sharing, so it has to be closed before the file can be moved
    // or deleted.
    CloseHandle(h);
    if (result && !MoveFileExW(wtmp.c_str(), widen(path).c_str(),
                               MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        result = fail("rename " + path + ": " + windowsErrorText(GetLastError()));
    }
    if (!result) {
        DeleteFileW(wtmp.c_str());
        return result;
    }
    removeStaleTemporaries(path);
    return result;
}

Result<bool> createNewFile(const std::string& path) {
    HANDLE h = CreateFileW(widen(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        // The code is saved at once, since later calls may overwrite the thread's last error.
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) {
            return false;
        }
        return fail("create " + path + ": " + windowsErrorText(error));
    }
    CloseHandle(h);
    return true;
}

Result<bool> renameNoReplace(const std::string& from, const std::string& to) {
    // Without MOVEFILE_REPLACE_EXISTING the move refuses an existing name.
    if (MoveFileExW(widen(from).c_str(), widen(to).c_str(), MOVEFILE_WRITE_THROUGH)) {
        return true;
    }
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) {
        return false;
    }
    return fail("rename " + from + ": " + windowsErrorText(error));
}

}  // namespace velnarod::platform
