/*
 * Starts child processes through CreateProcessW, waits for them or lets them go, and looks
 * programs up by PATH and PATHEXT. createProcess is shared by both starts: it takes the prepared
 * launch data, adds the stream handles that ChildHandles collected, and returns a process handle
 * that the caller must close. runAndWait closes it after reading the exit code, startDetached at
 * once. The lookup combines each PATH folder with the extensions allowed by programExtensions.
 */
#include "ascii.h"
#include "platform/command_line.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/spawn_win.h"
#include "platform/text_win.h"

#include <algorithm>
#include <optional>

#include <windows.h>

namespace velnarod::platform {
namespace {

std::string lastErrorText() {
    return windowsErrorText(GetLastError());
}

// Anything that exists and is not a directory counts as a file; a failed query counts as no file.
bool isFile(const std::string& path) {
    const DWORD attrs = GetFileAttributesW(widen(path).c_str());
    return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// Splits at semicolons and drops empty items, so "C:\Tools";;C:\Bin gives C:\Tools and C:\Bin.
std::vector<std::string> splitList(std::string_view list) {
    std::vector<std::string> items;
    while (!list.empty()) {
        const std::size_t semi = list.find(';');
        std::string item(list.substr(0, semi));
        list = semi == std::string_view::npos ? std::string_view() : list.substr(semi + 1);
        std::erase(item, '"');  // PATH entries may be quoted
        if (!item.empty()) {
            items.push_back(std::move(item));
        }
    }
    return items;
}

// Extensions from PATHEXT that start a program directly. Batch files are left
// out: CreateProcess hands them to cmd.exe, whose quoting rules differ from the
// ones the command line is built with, so an argument could escape as a command.
std::vector<std::string> programExtensions() {
    // An unset and an empty PATHEXT both fall back to the two plain program types.
    std::string pathext = getEnvOrEmpty("PATHEXT");
    if (pathext.empty()) {
        pathext = ".COM;.EXE";
    }
    std::vector<std::string> exts;
    // Lower-casing first lets the batch test and the later suffix match compare exactly:
    // ".COM;.EXE;.BAT" becomes ".com" and ".exe".
    for (std::string& ext : splitList(asciiLower(pathext))) {
        if (ext != ".bat" && ext != ".cmd") {
            exts.push_back(std::move(ext));
        }
    }
    return exts;
}

// The three handles a child gets, as inheritable copies owned here.
class ChildHandles {
public:
    // NullDevice opens NUL for all three streams. NullInput does so for index 0 and duplicates our
    // own output and error handles. Inherit duplicates all three.
    explicit ChildHandles(Streams streams) {
        const DWORD ids[3] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
        for (int i = 0; i < 3; ++i) {
            const bool toNull =
                streams == Streams::NullDevice || (streams == Streams::NullInput && i == 0);
            handles_[i] = toNull ? openNull() : duplicate(GetStdHandle(ids[i]));
        }
        // A windowed program started without streams has none to hand on; a
        // console child then keeps its own console rather than getting nothing.
        // Those it has (a redirected standard error, say) are handed on, the
        // missing ones stay missing in the child too.
        use_ = streams != Streams::Inherit ||
               std::ranges::any_of(handles_, [](HANDLE h) { return h != nullptr; });
    }
    ~ChildHandles() {
        for (HANDLE h : handles_) {
            if (h != nullptr) {
                CloseHandle(h);
            }
        }
    }
    ChildHandles(const ChildHandles&) = delete;
    ChildHandles& operator=(const ChildHandles&) = delete;

    bool used() const { return use_; }
    HANDLE get(int i) const { return handles_[i]; }
    // Distinct non-null handles, as the inheritance list must hold them.
    std::vector<HANDLE> inheritList() const {
        std::vector<HANDLE> list;
        for (HANDLE h : handles_) {
            if (h != nullptr && std::ranges::find(list, h) == list.end()) {
                list.push_back(h);
            }
        }
        return list;
    }

private:
    // Opened for reading and writing because the same function serves input and output streams.
    // The security attributes make the handle inheritable, which the inheritance list requires.
    static HANDLE openNull() {
        SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
        HANDLE h = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING, 0, nullptr);
        return h == INVALID_HANDLE_VALUE ? nullptr : h;
    }
    static HANDLE duplicate(HANDLE h) {
        // INVALID_HANDLE_VALUE has the same value as the pseudo handle of the current process, so
        // DuplicateHandle would succeed and hand the child a process handle as its stream.
        if (h == nullptr || h == INVALID_HANDLE_VALUE) {
            return nullptr;
        }
        HANDLE copy = nullptr;
        if (!DuplicateHandle(GetCurrentProcess(), h, GetCurrentProcess(), &copy, 0, TRUE,
                             DUPLICATE_SAME_ACCESS)) {
            return nullptr;
        }
        return copy;
    }

    HANDLE handles_[3] = {nullptr, nullptr, nullptr};
    bool use_ = false;
};

// On success the caller owns hProcess. The hThread in the returned structure is already closed and
// must not be used.
Result<PROCESS_INFORMATION> createProcess(const ProcessSpec& spec) {
    Result<Launch> launch = prepareLaunch(spec.program, spec.args, spec.environment);
    if (!launch) {
        return std::unexpected(launch.error());
    }
    const std::string& path = launch->path;
    DWORD flags = launch->flags;
    ChildHandles handles(spec.streams);
    const std::vector<HANDLE> inherit =
        handles.used() ? handles.inheritList() : std::vector<HANDLE>{};
    // Declared out here so that the attribute list, when there is one, lives until CreateProcessW
    // has returned.
    std::optional<InheritList> list;
    STARTUPINFOEXW si{};
    // The size describes the plain structure at first. The larger size and
    // EXTENDED_STARTUPINFO_PRESENT must be set together, as happens below once an attribute list
    // exists.
    si.StartupInfo.cb = sizeof si.StartupInfo;
    if (!inherit.empty()) {
        list.emplace(inherit);
        if (!list->ok()) {
            return fail("start " + path + ": " + lastErrorText());
        }
        si.StartupInfo.cb = sizeof si;
        si.lpAttributeList = list->get();
        flags |= EXTENDED_STARTUPINFO_PRESENT;
    }
    if (handles.used()) {
        si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
        si.StartupInfo.hStdInput = handles.get(0);
        si.StartupInfo.hStdOutput = handles.get(1);
        si.StartupInfo.hStdError = handles.get(2);
    }
    PROCESS_INFORMATION pi{};
    // With nothing to hand on, inheritance is switched off altogether, so that unrelated
    // inheritable handles of this process do not reach the child.
    if (!CreateProcessW(launch->app.c_str(), launch->cmd.data(), nullptr, nullptr,
                        inherit.empty() ? FALSE : TRUE, flags, launch->environment(), nullptr,
                        &si.StartupInfo, &pi)) {
        return fail("start " + path + ": " + lastErrorText());
    }
    CloseHandle(pi.hThread);
    return pi;
}

}  // namespace

// The colon makes a drive-relative name such as "C:tool" a path, although it has no separator.
bool namesAPath(const std::string& program) {
    return program.find_first_of("\\/:") != std::string::npos;
}

Result<int> runAndWait(const ProcessSpec& spec) {
    const Result<PROCESS_INFORMATION> pi = createProcess(spec);
    if (!pi) {
        return std::unexpected(pi.error());
    }
    WaitForSingleObject(pi->hProcess, INFINITE);
    DWORD code = 0;
    const BOOL got = GetExitCodeProcess(pi->hProcess, &code);
    // The text is fetched before CloseHandle, which may replace the last error.
    const std::string error = got ? std::string() : lastErrorText();
    CloseHandle(pi->hProcess);
    if (!got) {
        return fail("wait: " + error);
    }
    return static_cast<int>(code);
}

Status startDetached(const ProcessSpec& spec) {
    const Result<PROCESS_INFORMATION> pi = createProcess(spec);
    if (!pi) {
        return std::unexpected(pi.error());
    }
    // Closing the handle gives up our reference and does not end the child.
    CloseHandle(pi->hProcess);
    return {};
}

Result<std::string> executablePath() {
    std::wstring buf(MAX_PATH, L'\0');
    for (;;) {
        // A name that does not fit is cut and the buffer size returned, so the buffer doubles from
        // 260 to 520 characters and so on until there is room to spare.
        const DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
        if (n == 0) {
            return fail("GetModuleFileName: " + lastErrorText());
        }
        // A full buffer means the name may have been cut short.
        if (n < buf.size()) {
            buf.resize(n);
            return narrow(buf);
        }
        buf.resize(buf.size() * 2);
    }
}

std::optional<std::string> findOnSearchPath(const std::string& name) {
    if (name.empty()) {
        return std::nullopt;
    }
    const std::vector<std::string> exts = programExtensions();
    const std::string lower = asciiLower(name);
    // The length test keeps a name that is nothing but an extension, such as ".exe", from counting
    // as a name that has one.
    const bool hasExt = std::ranges::any_of(
        exts, [&](const std::string& e) { return lower.size() > e.size() && lower.ends_with(e); });
    // A name is tried unchanged when it ends in an allowed extension, and with each extension
    // appended otherwise or if that fails. With ".com" and ".exe" allowed, "tool.exe" is tried
    // first as it stands, while "python3.11" goes straight to "python3.11.com" and then
    // "python3.11.exe".
    auto tryIn = [&](const std::string& base) -> std::optional<std::string> {
        if (hasExt && isFile(base)) {
            return base;
        }
        for (const std::string& ext : exts) {
            if (isFile(base + ext)) {
                return base + ext;
            }
        }
        return std::nullopt;
    };
    if (namesAPath(name)) {
        return tryIn(name);
    }
    // Folder order outranks extension order: all extensions are tried in one folder before the
    // next folder is looked at.
    for (const std::string& dir : splitList(getEnvOrEmpty("PATH"))) {
        if (auto found = tryIn(joinPath(dir, name))) {
            return found;
        }
    }
    return std::nullopt;
}

bool mayExist(const std::string& path) {
    if (path.empty()) {
        return false;
    }
    if (GetFileAttributesW(widen(path).c_str()) != INVALID_FILE_ATTRIBUTES) {
        return true;
    }
    const DWORD err = GetLastError();
    // Other errors, such as denied access, leave the question open and count as present.
    return err != ERROR_FILE_NOT_FOUND && err != ERROR_PATH_NOT_FOUND;
}

}  // namespace velnarod::platform
