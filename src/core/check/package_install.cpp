#include "check/package_install.h"

#include "platform/environment.h"
#include "platform/piped_process.h"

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

// A name pip takes as a package name and nothing else: no option, path or URL.
bool isPlainName(std::string_view name) {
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

}  // namespace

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
    if (!isPlainName(module)) {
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

Status installPackage(const std::string& python, const std::string& package,
                      const std::function<void(std::string_view)>& onLine, std::stop_token stop,
                      std::chrono::seconds limit) {
    if (!isPlainName(package)) {
        return fail("pip install failed: not a package name: " + package);
    }
    platform::PipedSpec spec;
    spec.program = python;
    spec.args = {"-m", "pip", "install", "--disable-pip-version-check", package};
    spec.environment = platform::environmentCopy();
    // Its warning about root would be the last line a student sees.
    spec.environment->push_back("PIP_ROOT_USER_ACTION=ignore");
    const auto forward = [&](platform::OutputStream, std::string_view line) {
        if (line.find_first_not_of(" \t") != std::string_view::npos) {
            onLine(line);
        }
    };
    const auto ran =
        platform::runPiped(spec, forward, std::chrono::steady_clock::now() + limit, stop);
    if (!ran) {
        return fail("pip install failed", ran.error());
    }
    switch (ran->ending) {
    case platform::Ending::Stopped:
        return fail("pip install failed: cancelled");
    case platform::Ending::TimedOut:
        return fail("pip install failed: no end after " + std::to_string(limit.count()) + " s");
    case platform::Ending::Exited:
        break;
    }
    if (ran->exitStatus != 0) {
        return fail("pip install failed: exit status " + std::to_string(ran->exitStatus));
    }
    return {};
}

}  // namespace velnarod::check
