/*
 * Gives tests a scratch folder tied to an object's lifetime, plus byte-exact whole-file reads and
 * writes that throw when the file cannot be opened.
 */
#include "support/temp_dir.h"

#include "platform/files.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace velnarod::test {

TempDir::TempDir() {
    // Shared by all instances, so names differ within one process even if rd() repeats a value.
    static std::atomic<unsigned> counter{0};
    std::random_device rd;
    const std::string name =
        "velnarod-test-" + std::to_string(rd()) + "-" + std::to_string(counter.fetch_add(1));
    path_ = platform::fromPath(std::filesystem::temp_directory_path() / platform::toPath(name));
    std::filesystem::create_directories(platform::toPath(path_));
}

TempDir::~TempDir() {
    // With the error_code overload, a failed removal, such as a file still open on Windows, does
    // not throw out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(platform::toPath(path_), ec);
}

std::string TempDir::file(const std::string& name) const {
    return platform::joinPath(path_, name);
}

std::string readWholeFile(const std::string& path) {
    std::ifstream in(platform::toPath(path), std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path);
    }
    std::ostringstream buf;
    buf << in.rdbuf();
    return buf.str();
}

void writeWholeFile(const std::string& path, const std::string& bytes) {
    // Binary mode keeps "\n" from becoming "\r\n" on Windows.
    std::ofstream out(platform::toPath(path), std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
}

}  // namespace velnarod::test
