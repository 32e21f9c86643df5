/*
 * Gives notebook tests a Python folder of their own, a small wheel to install and a way to see
 * that a process has ended. PythonFolder links to the system's interpreter and names the folder in
 * the environment; the wheel is written by a short script run in that same system Python.
 */
#include "support/python_folder.h"

#include "support/child_process.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace velnarod::test {

// Each member is built from the ones declared before it, so their order in the struct matters.
// Destruction runs backwards: the variable is restored before dir goes.
PythonFolder::PythonFolder()
    : home(dir.file("python")), interpreter(home + "/bin/python3"),
      variable("VELNAROD_PYTHON_DIR", home) {
    std::filesystem::create_directories(home + "/bin");
    std::filesystem::create_symlink("/usr/bin/python3", interpreter);
}

void writeDemoWheel(const std::string& folder, const std::string& name) {
    // Folder and name arrive as arguments, so they need no quoting inside the script. The RECORD
    // lines leave hash and size empty.
    const std::string script =
        "import sys, zipfile\n"
        "folder, name = sys.argv[1], sys.argv[2]\n"
        "info = f'{name}-1.0.dist-info'\n"
        "files = {f'{name}/__init__.py': 'ANSWER = 42\\n',\n"
        "         f'{info}/METADATA': f'Metadata-Version: 2.1\\nName: {name}\\nVersion: 1.0\\n',\n"
        "         f'{info}/WHEEL': 'Wheel-Version: 1.0\\nGenerator: test\\n'\n"
        "                          'Root-Is-Purelib: true\\nTag: py3-none-any\\n'}\n"
        "record = ''.join(f'{n},,\\n' for n in files) + f'{info}/RECORD,,\\n'\n"
        "with zipfile.ZipFile(f'{folder}/{name}-1.0-py3-none-any.whl', 'w') as z:\n"
        "    for n, t in files.items():\n"
        "        z.writestr(n, t)\n"
        "    z.writestr(f'{info}/RECORD', record)\n";
    std::filesystem::create_directories(folder);
    if (runChild("/usr/bin/python3", {"-c", script, folder, name}, currentEnvironment())
            .exitStatus != 0) {
        throw std::runtime_error("cannot write the wheel for " + name);
    }
}

// Up to 250 rounds of 20 ms make about five seconds.
bool processGone(int pid) {
    for (int i = 0; i < 250; ++i) {
        // Signal 0 delivers nothing; it only asks whether the process can be signalled.
        if (::kill(pid, 0) != 0) {
            return true;
        }
        // Without a reaping init (in a container) a killed process stays a zombie.
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string skip, state;
        // The state is the third field, as in "12 (sh) Z", hence the two skips.
        if (stat >> skip >> skip >> state && state == "Z") {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

}  // namespace velnarod::test
