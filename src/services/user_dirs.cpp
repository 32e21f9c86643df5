#include "user_dirs.h"

#include "qt_text.h"

#include <QDir>

namespace velnarod::services {
namespace {

// Qt's copy of the environment: on Windows the C runtime's, which is the one
// the start-up sets together with the process's.
std::string env(const char* name) {
    return qEnvironmentVariable(name).toStdString();
}

Result<std::string> userConfigBase() {
#ifdef _WIN32
    std::string dir = env("AppData");
    if (dir.empty()) {
        return fail("%AppData% is not defined");
    }
    return dir;
#else
    if (std::string dir = env("XDG_CONFIG_HOME"); !dir.empty()) {
        if (dir.front() != '/') {
            return fail("path in $XDG_CONFIG_HOME is relative");
        }
        return dir;
    }
    std::string home = env("HOME");
    if (home.empty()) {
        return fail("neither $XDG_CONFIG_HOME nor $HOME are defined");
    }
    return home + "/.config";
#endif
}

}  // namespace

std::string joinPath(const std::string& folder, const std::string& name) {
    if (folder.empty()) {
        return name;
    }
    return QDir::toNativeSeparators(QDir(toQ(folder)).filePath(toQ(name))).toStdString();
}

Result<std::string> userHomeDir() {
#ifdef _WIN32
    const char* variable = "USERPROFILE";
    const char* missing = "%userprofile% is not defined";
#else
    const char* variable = "HOME";
    const char* missing = "$HOME is not defined";
#endif
    std::string home = env(variable);
    if (home.empty()) {
        return fail(missing);
    }
    return home;
}

std::string configDir() {
    if (auto base = userConfigBase()) {
        return joinPath(*base, "velnarod");
    }
    if (auto home = userHomeDir()) {
        return joinPath(*home, ".velnarod");
    }
    return ".velnarod";
}

std::string configFile() {
    return joinPath(configDir(), "config.json");
}

std::string defaultOutputDir() {
    if (auto home = userHomeDir()) {
        return joinPath(joinPath(*home, "Documents"), "Velnarod");
    }
    return joinPath(configDir(), "output");
}

std::string tempDir() {
#ifdef _WIN32
    return QDir::toNativeSeparators(QDir::tempPath()).toStdString();
#else
    // As given, not resolved: a $TMPDIR that is missing must fail the write
    // rather than send the file to the current folder.
    const std::string dir = env("TMPDIR");
    return dir.empty() ? "/tmp" : dir;
#endif
}

}  // namespace velnarod::services
