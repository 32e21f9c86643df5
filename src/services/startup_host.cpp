#include "startup_host.h"

#include "platform/fonts.h"
#include "processes.h"

#include <QFileInfo>

#ifdef Q_OS_WIN
#include <stdlib.h>
#include <windows.h>
#endif

namespace velnarod::services {
namespace {

QString toQ(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

std::string StartupHost::getEnv(std::string_view name) const {
    return qEnvironmentVariable(std::string(name).c_str()).toStdString();
}

// Qt sets variables in the local code page on Windows; a font under a
// Chinese user name needs the wide call.
void StartupHost::setEnv(std::string_view name, std::string_view value) {
#ifdef Q_OS_WIN
    _wputenv_s(toQ(name).toStdWString().c_str(), toQ(value).toStdWString().c_str());
#else
    qputenv(std::string(name).c_str(),
            QByteArray(value.data(), static_cast<qsizetype>(value.size())));
#endif
}

Result<std::string> StartupHost::executablePath() const {
#ifdef Q_OS_WIN
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n =
            GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) {
            return fail("GetModuleFileName: error " + std::to_string(GetLastError()));
        }
        if (n < buffer.size()) {  // a full buffer may have cut the name short
            buffer.resize(n);
            return QString::fromStdWString(buffer).toStdString();
        }
        buffer.resize(buffer.size() * 2);
    }
#else
    const QString target = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    if (target.isEmpty()) {
        return fail("readlink /proc/self/exe: not readable");
    }
    return target.toStdString();
#endif
}

bool StartupHost::exists(const std::string& path) const {
    return QFileInfo::exists(toQ(path));
}

Status StartupHost::runToSuccess(const std::string& program, const std::vector<std::string>& args,
                                 bool nullInput) {
    QStringList list;
    for (const std::string& arg : args) {
        list.append(toQ(arg));
    }
    return services::runToSuccess(toQ(program), list,
                                  nullInput ? Streams::NullInput : Streams::Inherit);
}

std::vector<std::string> StartupHost::installedFontFiles() const {
    return platform::installedFontFiles();
}

}  // namespace velnarod::services
