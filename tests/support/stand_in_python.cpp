/*
 * Sets up fake interpreters for tests: one function builds the JSON line that a probe reads back,
 * the other copies a program into place and stores such an answer next to it.
 */
#include "support/stand_in_python.h"

#include "platform/files.h"
#include "support/temp_dir.h"

#include <algorithm>
#include <filesystem>

namespace velnarod::test {

std::string pythonProbeAnswer(const std::string& version, bool nbclient) {
    return R"({"version": ")" + version +
           R"(", "executable": "x", "modules": {"notebook": true, "nbclient": )" +
           (nbclient ? "true" : "false") + R"(, "ipykernel": true}})" + "\n";
}

std::string installStandInPython(const std::string& standIn, const std::string& path,
                                 const std::string& answer) {
    namespace fs = std::filesystem;
    // UTF-8 paths: the temporary folder has Chinese letters on Windows.
    fs::create_directories(platform::toPath(path).parent_path());
    // Without overwrite_existing, a second install at the same path would throw.
    fs::copy_file(platform::toPath(standIn), platform::toPath(path),
                  fs::copy_options::overwrite_existing);
    if (!answer.empty()) {
        // The suffix follows the whole file name, so python.exe gets python.exe.answer.
        writeWholeFile(path + ".answer", answer);
    }
    std::string native = path;
#ifdef _WIN32
    std::replace(native.begin(), native.end(), '/', '\\');
#endif
    return native;
}

}  // namespace velnarod::test
