#include "startup_host.h"

#include "platform/environment.h"
#include "platform/fonts.h"
#include "platform/process.h"
#include "processes.h"
#include "qt_text.h"

#include <QFileInfo>

namespace velnarod::services {

std::string StartupHost::getEnv(std::string_view name) const {
    return platform::getEnvOrEmpty(name);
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

std::vector<std::string> StartupHost::installedFontFiles() const {
    return platform::installedFontFiles();
}

}  // namespace velnarod::services
