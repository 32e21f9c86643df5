/*
 * Goes from a failed cell to the pip command that could supply its module. missingModule takes the
 * name out of the error text, packageForModule translates it into a project name, and
 * pipInstallArguments puts that into an argument list. The three are separate steps, to be joined
 * by the caller in that order.
 */
#include "check/package_install.h"

#include "check/check_python.h"

#include <algorithm>
#include <array>
#include <utility>

namespace velnarod::check {
namespace {

// Import names whose PyPI project is named otherwise, in byte order of the
// import name; any other module is installed under its own name.
constexpr std::array<std::pair<std::string_view, std::string_view>, 31> kPackages = {{
    {"Bio", "biopython"},
    {"Crypto", "pycryptodome"},
    {"Cryptodome", "pycryptodomex"},
    {"OpenSSL", "pyOpenSSL"},
    {"PIL", "Pillow"},
    {"attr", "attrs"},
    {"bs4", "beautifulsoup4"},
    {"cv2", "opencv-python"},
    {"dateutil", "python-dateutil"},
    {"docx", "python-docx"},
    {"dotenv", "python-dotenv"},
    {"fitz", "PyMuPDF"},
    {"git", "GitPython"},
    {"jose", "python-jose"},
    {"jwt", "PyJWT"},
    {"magic", "python-magic"},
    {"multipart", "python-multipart"},
    {"nacl", "PyNaCl"},
    {"pptx", "python-pptx"},
    {"serial", "pyserial"},
    {"skimage", "scikit-image"},
    {"sklearn", "scikit-learn"},
    {"slugify", "python-slugify"},
    {"socks", "PySocks"},
    {"telegram", "python-telegram-bot"},
    {"usb", "pyusb"},
    {"win32api", "pywin32"},
    {"win32com", "pywin32"},
    {"wx", "wxPython"},
    {"yaml", "PyYAML"},
    {"zmq", "pyzmq"},
}};
// The lookup in packageForModule is a binary search and would miss entries in an unsorted table,
// so a misplaced row stops the build. Byte order puts capitals first: "PIL" comes before "attr".
static_assert(std::ranges::is_sorted(kPackages, {}, [](const auto& row) { return row.first; }));

}  // namespace

bool isPlainPackageName(std::string_view name) {
    // pip would read a leading dash as an option, and a leading dot can begin a path such as "..".
    if (name.empty() || name.front() == '-' || name.front() == '.') {
        return false;
    }
    for (const char c : name) {
        // Explicit ranges keep the test to ASCII whatever the locale. Slashes, colons, spaces and
        // version operators such as "==" all fail it.
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
        if (!ok) {
            return false;
        }
    }
    return true;
}

std::optional<std::string> missingModule(const CellResult& cell) {
    if (cell.state != CellState::Failed || cell.errorName != "ModuleNotFoundError") {
        return std::nullopt;
    }
    const std::string& value = cell.errorValue;
    const std::size_t open = value.find('\'');
    // A missing opening quote is carried over as npos, so the one test below covers both quotes.
    const std::size_t close = open == std::string::npos ? open : value.find('\'', open + 1);
    if (close == std::string::npos) {
        return std::nullopt;
    }
    std::string module = value.substr(open + 1, close - open - 1);
    // For 'sklearn.datasets' the dot is at 7 and "sklearn" remains; without a dot, find gives npos
    // and the whole name is kept.
    module = module.substr(0, module.find('.'));
    // The name comes from the error text of the cell's own code and may hold anything, even
    // nothing, so it is checked before it can become a pip argument.
    if (!isPlainPackageName(module)) {
        return std::nullopt;
    }
    return module;
}

std::string packageForModule(std::string_view module) {
    const auto found =
        std::ranges::lower_bound(kPackages, module, {}, [](const auto& row) { return row.first; });
    // The search gives the first row not less than the module, which need not be a match: "numpy"
    // lands on "pptx". Only an equal name is translated.
    return found != kPackages.end() && found->first == module ? std::string(found->second)
                                                              : std::string(module);
}

std::vector<std::string> pipInstallArguments(const std::string& package) {
    return isolatedPython({"-m", "pip", "install", "--disable-pip-version-check", package});
}

}  // namespace velnarod::check
