// Stands in for the official Python installer in the set-up's tests: given
// "TargetDir=<folder>" among its arguments, it makes the folder and writes a
// "python.exe" there that holds the arguments it got, one a line. When
// VELNAROD_STAND_IN_PYTHON names a program, "python.exe" is a copy of it
// instead, with that program's ".answer" file beside it (a stand-in Python
// that answers), and the arguments go to "installer-args.txt".

#include <cstdio>
#include <string>

#include <windows.h>

namespace {

constexpr int kFatalError = 1603;  // the installer's

std::wstring environmentVariable(const wchar_t* name) {
    std::wstring value(32768, L'\0');
    value.resize(GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size())));
    return value;
}

bool writeUtf8(const std::wstring& path, const std::wstring& text) {
    FILE* out = _wfopen(path.c_str(), L"wb");
    if (out == nullptr) {
        return false;
    }
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), bytes.data(), size,
                        nullptr, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    return std::fclose(out) == 0;
}

// The stand-in Python and its answer, copied into `target`.
bool installPython(const std::wstring& python, const std::wstring& target) {
    const std::wstring interpreter = target + L"\\python.exe";
    return CopyFileW(python.c_str(), interpreter.c_str(), FALSE) &&
           CopyFileW((python + L".answer").c_str(), (interpreter + L".answer").c_str(), FALSE);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    std::wstring target;
    std::wstring lines;
    for (int i = 1; i < argc; ++i) {
        const std::wstring arg = argv[i];
        if (arg.rfind(L"TargetDir=", 0) == 0) {
            target = arg.substr(10);
        }
        lines += arg + L"\n";
    }
    if (target.empty()) {
        return 87;  // ERROR_INVALID_PARAMETER
    }
    CreateDirectoryW(target.c_str(), nullptr);
    const std::wstring python = environmentVariable(L"VELNAROD_STAND_IN_PYTHON");
    const bool installed = python.empty() ? writeUtf8(target + L"\\python.exe", lines)
                                          : installPython(python, target) &&
                                                writeUtf8(target + L"\\installer-args.txt", lines);
    return installed ? 0 : kFatalError;
}
