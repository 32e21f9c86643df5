#include "startup_host.h"

#include "config_file.h"
#include "log_file.h"
#include "platform/environment.h"
#include "platform/fonts.h"
#include "processes.h"
#include "qt_text.h"
#include "user_locale.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

namespace velnarod::services {

std::string StartupHost::getEnv(std::string_view name) const {
    return qEnvironmentVariable(std::string(name).c_str()).toStdString();
}

// On Windows both the process's block and the C runtime's copy, so that the
// restarted program and Qt see a font path under a Chinese user name alike.
void StartupHost::setEnv(std::string_view name, std::string_view value) {
    (void)platform::setEnv(name, value);
}

Result<std::string> StartupHost::executablePath() const {
    return platform::executablePath();
}

bool StartupHost::exists(const std::string& path) const {
    return QFileInfo::exists(toQ(path));
}

Status StartupHost::runToSuccess(const std::string& program, const std::vector<std::string>& args,
                                 bool nullInput) {
    return services::runToSuccess(toQ(program), toQList(args),
                                  nullInput ? Streams::NullInput : Streams::Inherit);
}

Status StartupHost::runPython(const std::string& interpreter,
                              const std::vector<std::string>& args) {
    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/velnarod_python_XXXXXX"));
    if (!folder.isValid()) {
        return fail("mkdir: " + folder.errorString().toStdString());
    }
    return services::runToSuccess(toQ(interpreter), toQList(args), Streams::NullInput,
                                  folder.path());
}

std::vector<std::string> StartupHost::installedFontFiles() const {
    return platform::installedFontFiles();
}

std::string StartupHost::systemLanguage() const {
    return services::systemLanguage();
}

// A window program on Windows has no console: the lines must be findable.
void StartupHost::startLogFile() {
    setLogFile(logFilePath());
}

Result<config::Config*> StartupHost::loadConfig() {
    return NewConfig();
}

}  // namespace velnarod::services
