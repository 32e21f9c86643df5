/*
 * Puts together the paths of a Python home and of the programs in it, and the environment a
 * notebook runs with. The paths are not checked: a file may be missing there.
 */
#include "python_paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace velnarod::services {
namespace {

QString inHome(const QString& home, const QString& relative) {
    return QDir::toNativeSeparators(QDir(home).filePath(relative));
}

}  // namespace

QString pythonInterpreterIn(const QString& home) {
#ifdef Q_OS_WIN
    return inHome(home, QStringLiteral("python.exe"));
#else
    return inHome(home, QStringLiteral("bin/python3"));
#endif
}

QString jupyterLauncherIn(const QString& home) {
#ifdef Q_OS_WIN
    return inHome(home, QStringLiteral("Scripts/jupyter.exe"));
#else
    return inHome(home, QStringLiteral("bin/jupyter"));
#endif
}

QString ownPythonEnvironmentHome() {
    // The location contains the application's name, so that must be set before this is called.
    return inHome(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation),
                  QStringLiteral("python-env"));
}

QString pythonHomeForReaders() {
    // An empty variable counts as unset. A value is given back as it stands, without the native
    // separators the fallback gets.
    const QString home = qEnvironmentVariable("VELNAROD_PYTHON_DIR");
    if (!home.isEmpty()) {
        return home;
    }
    return inHome(QCoreApplication::applicationDirPath(), QStringLiteral("python"));
}

QProcessEnvironment notebookEnvironment(const std::optional<QString>& apiKey) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // A given key replaces an inherited one, even when it is empty; without one, an inherited
    // OPENAI_API_KEY stays.
    if (apiKey) {
        environment.insert(QStringLiteral("OPENAI_API_KEY"), *apiKey);
    }
    return environment;
}

}  // namespace velnarod::services
