/*
 * Runs a child process with its output captured through two pipes, and ends it together with its
 * descendants on a stop request or at a deadline. runPiped opens the pipes, a null stdin and a job
 * object, then startInJob creates the child inside that job. From there one loop alternates
 * between emptying both pipes into line splitters and waiting briefly for the child. The pipe
 * handles travel in a Streams3, and the job handle has to stay open for as long as the child may
 * run, because closing it kills whatever is still in it.
 */
#include "platform/command_line.h"
#include "platform/piped_process.h"
#include "platform/process.h"
#include "platform/spawn_win.h"
#include "platform/text_win.h"

#include <array>

#include <windows.h>

namespace velnarod::platform {
namespace {

using Clock = std::chrono::steady_clock;

// Sole owner of a Windows handle. INVALID_HANDLE_VALUE is stored as null, so one test covers both
// ways the API reports failure, and a moved-from object holds null, which keeps a handle from
// being closed twice.
class Handle {
public:
    Handle() = default;
    explicit Handle(HANDLE h) : h_(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
    ~Handle() { reset(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    Handle(Handle&& other) noexcept : h_(other.h_) { other.h_ = nullptr; }
    Handle& operator=(Handle&& other) noexcept {
        reset();
        h_ = other.h_;
        other.h_ = nullptr;
        return *this;
    }
    HANDLE get() const { return h_; }
    void reset() {
        if (h_ != nullptr) {
            CloseHandle(h_);
        }
        h_ = nullptr;
    }

private:
    HANDLE h_ = nullptr;
};

// Call this directly after the failed API call, since a later call may overwrite the thread's last
// error.
std::string lastErrorText() {
    return windowsErrorText(GetLastError());
}

// A pipe whose writing end the child inherits and whose reading end stays here.
Status openPipe(Handle& read, Handle& write) {
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE r = nullptr;
    HANDLE w = nullptr;
    if (!CreatePipe(&r, &w, &sa, 0)) {
        return fail("pipe: " + lastErrorText());
    }
    read = Handle(r);
    write = Handle(w);
    // CreatePipe made both ends inheritable, so the flag is taken off the end that stays here.
    SetHandleInformation(r, HANDLE_FLAG_INHERIT, 0);
    return {};
}

// The handle must be inheritable to serve as the child's stdin. Reading from NUL reports end of
// file at once, so a child that asks for input does not hang.
Handle openNullInput() {
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    return Handle(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                              OPEN_EXISTING, 0, nullptr));
}

// A job that takes every process of the tree with it when it is closed.
Result<Handle> openJob() {
    Handle job(CreateJobObjectW(nullptr, nullptr));
    if (job.get() == nullptr) {
        return fail("job: " + lastErrorText());
    }
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION info{};
    info.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &info,
                                 sizeof info)) {
        return fail("job: " + lastErrorText());
    }
    return job;
}

// The read ends serve this process for the whole run. The write ends and the input are needed here
// just until the child has inherited them.
struct Streams3 {
    Handle in;
    Handle outRead, outWrite;
    Handle errRead, errWrite;
};

// Starts the child suspended, puts it into the job, and lets it run: nothing
// it starts can escape the job before it is in.
Result<Handle> startInJob(const PipedSpec& spec, Streams3& s, HANDLE job) {
    Result<Launch> launch = prepareLaunch(spec.program, spec.args, spec.environment);
    if (!launch) {
        return std::unexpected(launch.error());
    }
    const std::string& path = launch->path;
    const DWORD flags =
        launch->flags | EXTENDED_STARTUPINFO_PRESENT | CREATE_SUSPENDED | CREATE_NO_WINDOW;
    // The list has to outlive the CreateProcessW call, which reads it through the startup info.
    InheritList list({s.in.get(), s.outWrite.get(), s.errWrite.get()});
    if (!list.ok()) {
        return fail("start " + path + ": " + lastErrorText());
    }
    STARTUPINFOEXW si{};
    si.StartupInfo.cb = sizeof si;
    si.lpAttributeList = list.get();
    si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    si.StartupInfo.hStdInput = s.in.get();
    si.StartupInfo.hStdOutput = s.outWrite.get();
    si.StartupInfo.hStdError = s.errWrite.get();
    const std::wstring dir = widen(spec.workingDirectory);
    PROCESS_INFORMATION pi{};
    // Handle inheritance must be on for the handle list to work; the list then narrows it to the
    // three streams. An empty working directory becomes null, which gives the child this process's
    // current one.
    if (!CreateProcessW(launch->app.c_str(), launch->cmd.data(), nullptr, nullptr, TRUE, flags,
                        launch->environment(), dir.empty() ? nullptr : dir.c_str(), &si.StartupInfo,
                        &pi)) {
        return fail("start " + path + ": " + lastErrorText());
    }
    Handle process(pi.hProcess);
    Handle thread(pi.hThread);
    if (!AssignProcessToJobObject(job, pi.hProcess)) {
        // The error text is taken first because TerminateProcess may change the last error. The
        // child is still suspended and outside the job, so closing the job would not end it.
        const std::string error = lastErrorText();
        TerminateProcess(pi.hProcess, 1);
        return fail("start " + path + ": job: " + error);
    }
    ResumeThread(pi.hThread);
    return process;
}

// Reads what is in the pipe now, without waiting for more.
void drain(HANDLE pipe, LineSplitter& splitter, const LineHandler& onLine) {
    char buf[65536];
    for (;;) {
        DWORD available = 0;
        // ReadFile would block on an empty pipe, so the peek decides whether to read. It also
        // fails once the pipe is broken, which ends the drain in the same way.
        if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr) || available == 0) {
            return;
        }
        DWORD got = 0;
        // Asking for no more than is available keeps the read from waiting. With 100000 bytes
        // pending, the first round takes 65536 and the next the remaining 34464.
        const DWORD want = available < sizeof buf ? available : static_cast<DWORD>(sizeof buf);
        if (!ReadFile(pipe, buf, want, &got, nullptr) || got == 0) {
            return;
        }
        splitter.feed(std::string_view(buf, got), onLine);
    }
}

}  // namespace

Result<PipedResult> runPiped(const PipedSpec& spec, const LineHandler& onLine,
                             Clock::time_point deadline, std::stop_token stop) {
    Streams3 s;
    if (auto opened = openPipe(s.outRead, s.outWrite); !opened) {
        return std::unexpected(opened.error());
    }
    if (auto opened = openPipe(s.errRead, s.errWrite); !opened) {
        return std::unexpected(opened.error());
    }
    s.in = openNullInput();
    Result<Handle> job = openJob();
    if (!job) {
        return std::unexpected(job.error());
    }
    Result<Handle> process = startInJob(spec, s, job->get());
    if (!process) {
        return std::unexpected(process.error());
    }
    // The child holds its own copies now. While ours stayed open, the pipes would never count as
    // broken.
    s.outWrite.reset();
    s.errWrite.reset();
    s.in.reset();
    std::array<LineSplitter, 2> splitters{LineSplitter(OutputStream::Out),
                                          LineSplitter(OutputStream::Err)};
    // Standard output is emptied before standard error in each round, so the relative order of
    // lines across the two streams is not preserved.
    auto pump = [&] {
        drain(s.outRead.get(), splitters[0], onLine);
        drain(s.errRead.get(), splitters[1], onLine);
    };
    for (;;) {
        pump();
        // A stop request wins over a deadline that has passed as well. With a deadline already in
        // the past the child is still started, pumped once and then ended as TimedOut.
        if (stop.stop_requested() || Clock::now() >= deadline) {
            const Ending ending = stop.stop_requested() ? Ending::Stopped : Ending::TimedOut;
            TerminateJobObject(job->get(), 1);
            // Termination is asynchronous, so the wait comes before the last pump, which collects
            // what the child wrote before it died.
            WaitForSingleObject(process->get(), INFINITE);
            pump();
            splitters[0].finish(onLine);
            splitters[1].finish(onLine);
            return PipedResult{ending, 0};
        }
        // The 50 ms limit sets how long output can sit in the pipes between rounds. A child
        // blocked on a full pipe gets going again at the next pump.
        if (WaitForSingleObject(process->get(), 50) == WAIT_OBJECT_0) {
            break;
        }
    }
    // Picks up what was written between the last pump and the exit. It does not wait for end of
    // file, because a surviving grandchild may still hold a write end open.
    pump();
    splitters[0].finish(onLine);
    splitters[1].finish(onLine);
    DWORD code = 0;
    if (!GetExitCodeProcess(process->get(), &code)) {
        return fail("wait: " + lastErrorText());
    }
    // Closing the job ends whatever the child left running.
    return PipedResult{Ending::Exited, static_cast<int>(code)};
}

}  // namespace velnarod::platform
