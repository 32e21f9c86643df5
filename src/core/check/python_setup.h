#pragma once

// Setting up a Python with Jupyter for the program: where the packages and
// the Windows installer come from, and the commands that do the work.

#include <string>
#include <string_view>
#include <vector>

namespace velnarod::check {

// A package index that serves students where PyPI is slow or blocked.
struct PackageMirror {
    std::string_view key;  // catalogue key of its name
    std::string_view url;
};

inline constexpr std::string_view kPyPiIndex = "https://pypi.org/simple";

// Well-known mirrors of PyPI in China, in the order they are offered.
inline constexpr PackageMirror kPackageMirrors[] = {
    {"setup.mirror.tuna", "https://pypi.tuna.tsinghua.edu.cn/simple"},
    {"setup.mirror.aliyun", "https://mirrors.aliyun.com/pypi/simple/"},
    {"setup.mirror.ustc", "https://mirrors.ustc.edu.cn/pypi/simple"},
    {"setup.mirror.tencent", "https://mirrors.cloud.tencent.com/pypi/simple"},
};

// The official CPython installer for Windows that the set-up downloads: the
// file is pinned by its SHA-256 whichever folder it comes from.
inline constexpr std::string_view kWindowsPythonVersion = "3.12.10";
inline constexpr std::string_view kWindowsInstallerFile = "python-3.12.10-amd64.exe";
inline constexpr std::string_view kWindowsInstallerSha256 =
    "67B5635E80EA51072B87941312D00EC8927C4DB9BA18938F7AD2D27B328B95FB";
inline constexpr std::string_view kPythonOrgFolder = "https://www.python.org/ftp/python/3.12.10/";

// What Jupyter needs, and the starter set for data science.
inline const std::vector<std::string> kJupyterPackages = {"notebook", "nbclient", "ipykernel"};
inline const std::vector<std::string> kDataSciencePackages = {"numpy", "pandas", "matplotlib",
                                                              "scikit-learn", "seaborn"};

// An absolute https URL with a host and nothing that would split it (spaces,
// control characters). Packages and installers only come over TLS.
bool isSecureUrl(std::string_view url);

// The installer's URL in `folder` (empty: python.org's).
std::string installerUrl(std::string_view folder);

// A silent per-user install into `targetDir` that leaves the rest of the
// computer alone: no PATH, launcher, shortcuts, file types or tests.
std::vector<std::string> installerArguments(const std::string& targetDir);

// "-I -m venv [--system-site-packages] <home>".
std::vector<std::string> venvArguments(const std::string& home, bool systemSitePackages);

// "-I -m pip install" of `packages` from `index` (empty: PyPI), never asking
// anything and without pip's notice about its own version.
std::vector<std::string> pipSetupArguments(std::string_view index,
                                           const std::vector<std::string>& packages);

// kJupyterPackages, followed by kDataSciencePackages when `starter`.
std::vector<std::string> setupPackages(bool starter);

}  // namespace velnarod::check
