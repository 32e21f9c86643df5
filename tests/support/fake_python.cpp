// A stand-in for a Python interpreter in the finder's tests. Run as PROGRAM,
// it answers with the text of PROGRAM.answer beside it (nothing there: it
// fails with status 3); an answer that starts with "sleep" makes it wait a
// minute first, as a hung Python does. It writes its arguments, one a line,
// and its working folder last, to PROGRAM.args.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

// This program's own file. On Windows argv[0] is in the ANSI code page,
// which cannot spell every folder (the tests' have Chinese letters).
std::filesystem::path self([[maybe_unused]] char** argv) {
#ifdef _WIN32
    std::wstring name(32768, L'\0');
    name.resize(GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size())));
    return name;
#else
    return argv[0];
#endif
}

std::filesystem::path besideSelf(const std::filesystem::path& program, const char* suffix) {
    std::filesystem::path path = program;
    path += suffix;
    return path;
}

}  // namespace

int main(int argc, char** argv) {
    const std::filesystem::path program = self(argv);
    {
        std::ofstream args(besideSelf(program, ".args"), std::ios::binary);
        for (int i = 1; i < argc; ++i) {
            args << argv[i] << '\n';
        }
        const std::u8string cwd = std::filesystem::current_path().u8string();
        args << std::string(cwd.begin(), cwd.end()) << '\n';
    }
    std::ifstream answerFile(besideSelf(program, ".answer"), std::ios::binary);
    if (!answerFile) {
        return 3;
    }
    const std::string answer((std::istreambuf_iterator<char>(answerFile)),
                             std::istreambuf_iterator<char>());
    if (answer.starts_with("sleep")) {
        std::this_thread::sleep_for(std::chrono::minutes(1));
    }
    std::cout << answer << std::flush;
    return 0;
}
