// A Windows child program for the process tests. It reports what it received
// the way real programs see it (the C runtime's parse of the command line),
// into the file named by VELNAROD_PROBE_OUT, as JSON:
//   {"args": [...], "exe": "...", "value": "..." or null, "stdin": "..."}
// and exits with the status in VELNAROD_PROBE_EXIT (0 when unset).
// VELNAROD_PROBE_ENV names one more variable to report, as "env".
// VELNAROD_PROBE_READ_STDIN asks it to read standard input to its end (status
// 99 when that does not come); VELNAROD_PROBE_SAY, to write the text to
// standard output.

#include "json_writer.h"
#include "platform/environment.h"
#include "platform/text_win.h"

#include <chrono>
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

}  // namespace

int wmain(int argc, wchar_t** argv) {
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
    return std::stoi(platform::getEnv("VELNAROD_PROBE_EXIT").value_or("0"));
}
