// A Windows child program for the process tests. It reports what it received
// the way real programs see it (the C runtime's parse of the command line),
// into the file named by VELNAROD_PROBE_OUT, as JSON:
//   {"args": [...], "exe": "...", "value": "..." or null, "stdin": "..."}
// and exits with the status in VELNAROD_PROBE_EXIT (0 when unset).
// VELNAROD_PROBE_ENV names one more variable to report, as "env".
// VELNAROD_PROBE_READ_STDIN asks it to read standard input to its end (status
// 99 when that does not come); VELNAROD_PROBE_SAY, to write the text to
// standard output.
// For the process-tree tests: VELNAROD_PROBE_SPAWN starts a copy of the probe
// that only sleeps, reports its process id ("grandchild"), then sleeps too.

#include "json_writer.h"
#include "platform/environment.h"
#include "platform/text_win.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <future>
#include <memory>
#include <string>

#include <windows.h>

using namespace velnarod;

namespace {

// What arrives on standard input. When it is still open after a few seconds
// (an inherited console or pipe that nobody closes), the probe gives up.
std::string readStdin() {
    auto text = std::make_shared<std::string>();
    auto reader = std::async(std::launch::async, [text] {
        HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
        char buf[256];
        DWORD n = 0;
        while (in != nullptr && in != INVALID_HANDLE_VALUE &&
               ReadFile(in, buf, sizeof buf, &n, nullptr) && n > 0) {
            text->append(buf, n);
        }
    });
    if (reader.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        std::fflush(nullptr);
        _exit(99);  // the reader thread cannot be joined; the test sees the status
    }
    return *text;
}

// A copy of this program that sleeps, started as a child of ours: it does not
// inherit the request to spawn, so it starts nothing itself.
DWORD spawnSleeper() {
    SetEnvironmentVariableW(L"VELNAROD_PROBE_SPAWN", nullptr);
    SetEnvironmentVariableW(L"VELNAROD_PROBE_SLEEP", L"1");
    std::wstring command = L"\"" + platform::widen(platform::executablePath().value_or("")) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &started)) {
        return 0;
    }
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
    return started.dwProcessId;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (platform::getEnv("VELNAROD_PROBE_SLEEP")) {
        Sleep(60'000);
        return 0;
    }
    json::Value report = json::Value::object();
    report["args"] = json::Value::array();
    for (int i = 1; i < argc; ++i) {
        report["args"].push_back(platform::narrow(argv[i]));
    }
    report["exe"] = platform::executablePath().value_or("");
    const auto value = platform::getEnv("VELNAROD_PROBE_VALUE");
    report["value"] = value ? json::Value(*value) : json::Value(nullptr);
    if (const auto name = platform::getEnv("VELNAROD_PROBE_ENV")) {
        const auto named = platform::getEnv(*name);
        report["env"] = named ? json::Value(*named) : json::Value(nullptr);
    }
    if (platform::getEnv("VELNAROD_PROBE_READ_STDIN")) {
        report["stdin"] = readStdin();
    }
    const bool spawn = platform::getEnv("VELNAROD_PROBE_SPAWN").has_value();
    if (spawn) {
        report["grandchild"] = static_cast<std::int64_t>(spawnSleeper());
    }
    if (auto say = platform::getEnv("VELNAROD_PROBE_SAY")) {
        std::fputs(say->c_str(), stdout);
        std::fflush(stdout);
    }

    const std::wstring out = platform::widen(platform::getEnv("VELNAROD_PROBE_OUT").value_or(""));
    if (FILE* f = _wfopen(out.c_str(), L"wb")) {
        const std::string text = json::write(report);
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    if (spawn) {
        Sleep(60'000);
    }
    return std::stoi(platform::getEnv("VELNAROD_PROBE_EXIT").value_or("0"));
}
