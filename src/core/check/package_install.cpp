#include "check/package_install.h"

#include <array>
#include <utility>

namespace velnarod::check {
namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kPackages = {{
    {"sklearn", "scikit-learn"},
    {"cv2", "opencv-python"},
    {"PIL", "Pillow"},
    {"yaml", "PyYAML"},
    {"bs4", "beautifulsoup4"},
}};

}  // namespace

bool isPlainPackageName(std::string_view name) {
    if (name.empty() || name.front() == '-' || name.front() == '.') {
        return false;
    }
    for (const char c : name) {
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
    const std::size_t close = open == std::string::npos ? open : value.find('\'', open + 1);
    if (close == std::string::npos) {
        return std::nullopt;
    }
    std::string module = value.substr(open + 1, close - open - 1);
    module = module.substr(0, module.find('.'));
    if (!isPlainPackageName(module)) {
        return std::nullopt;
    }
    return module;
}

std::string packageForModule(std::string_view module) {
    for (const auto& [name, package] : kPackages) {
        if (name == module) {
            return std::string(package);
        }
    }
    return std::string(module);
}

std::vector<std::string> pipInstallArguments(const std::string& package) {
    return {"-m", "pip", "install", "--disable-pip-version-check", package};
}

}  // namespace velnarod::check
