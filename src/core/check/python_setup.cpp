/*
 * Builds the addresses and argument lists for setting up a Python with Jupyter; nothing here runs
 * a command or opens a connection. An empty index or folder selects the public default. The venv
 * and pip lists pass through isolatedPython, the installer's do not. The builders take an address
 * as given; isSecureUrl is the check the configuration applies before it keeps one.
 */
#include "check/python_setup.h"

#include "ascii.h"
#include "check/check_python.h"

#include <algorithm>

namespace velnarod::check {

bool isSecureUrl(std::string_view url) {
    constexpr std::string_view scheme = "https://";
    if (url.size() <= scheme.size() || !asciiEqualFold(url.substr(0, scheme.size()), scheme)) {
        return false;
    }
    const bool plain = std::ranges::all_of(
        url, [](char c) { return static_cast<unsigned char>(c) > ' ' && c != '\x7f'; });
    const std::string_view rest = url.substr(scheme.size());
    const std::string_view host = rest.substr(0, rest.find_first_of("/?#"));
    return plain && !host.empty() && host.front() != ':' && host.front() != '@';
}

std::string installerUrl(std::string_view folder) {
    std::string url(folder.empty() ? kPythonOrgFolder : folder);
    // A folder given with or without its final slash leads to the same URL.
    if (!url.ends_with('/')) {
        url += '/';
    }
    return url + std::string(kWindowsInstallerFile);
}

std::vector<std::string> installerArguments(const std::string& targetDir) {
    return {"/quiet",        "InstallAllUsers=0",  "TargetDir=" + targetDir,
            "PrependPath=0", "Include_launcher=0", "InstallLauncherAllUsers=0",
            "Shortcuts=0",   "AssociateFiles=0",   "Include_test=0"};
}

std::vector<std::string> venvArguments(const std::string& home, bool systemSitePackages) {
    std::vector<std::string> args = {"-m", "venv"};
    if (systemSitePackages) {
        args.emplace_back("--system-site-packages");
    }
    args.push_back(home);
    return isolatedPython(std::move(args));
}

std::vector<std::string> pipSetupArguments(std::string_view index,
                                           const std::vector<std::string>& packages) {
    std::vector<std::string> args = {"-m",
                                     "pip",
                                     "install",
                                     "--disable-pip-version-check",
                                     "--no-input",
                                     "--index-url",
                                     std::string(index.empty() ? kPyPiIndex : index)};
    args.insert(args.end(), packages.begin(), packages.end());
    return isolatedPython(std::move(args));
}

std::vector<std::string> setupPackages(bool starter) {
    std::vector<std::string> packages = kJupyterPackages;
    if (starter) {
        packages.insert(packages.end(), kDataSciencePackages.begin(), kDataSciencePackages.end());
    }
    return packages;
}

}  // namespace velnarod::check
