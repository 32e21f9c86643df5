/*
 * Gathers the Python interpreters worth probing from fixed folders, the registry, conda's usual
 * homes and the search path, and runs none of them. pythonPlaces() puts them in two ordered
 * groups, with the path of the Windows launcher between; most paths go through addIfThere(), which
 * drops those where no file lies. The groups may name one interpreter several times.
 * withoutDuplicates() is a separate pass that keeps the first mention, so the order of gathering
 * also decides which origin a Python is shown with. Nothing is kept between calls: environment,
 * registry and disk are read anew.
 */
#include "python_places.h"

#include "python_paths.h"
#include "qt_text.h"

#include <set>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace velnarod::services {
namespace {

using check::PythonCandidate;
using check::PythonOrigin;

#ifdef Q_OS_WIN
const QString kInterpreterName = QStringLiteral("python.exe");
#else
const QString kInterpreterName = QStringLiteral("python3");
#endif

// isFile() follows links, so a linked interpreter counts while a folder of that name does not.
// Whether the file runs is not tested here.
void addIfThere(std::vector<PythonCandidate>& list, const QString& interpreter,
                PythonOrigin origin) {
    if (!interpreter.isEmpty() && QFileInfo(interpreter).isFile()) {
        list.push_back({QDir::toNativeSeparators(interpreter).toStdString(), origin});
    }
}

// Only names the folders; whether they hold a Python is left to addIfThere() in pythonPlaces().
QStringList condaHomes() {
    const QString home = QDir::homePath();
    QStringList homes;
    for (const char* name : {"anaconda3", "miniconda3", "miniforge3"}) {
        homes << QDir(home).filePath(QString::fromLatin1(name));
    }
#ifdef Q_OS_WIN
    const QString local = qEnvironmentVariable("LOCALAPPDATA");
    if (!local.isEmpty()) {
        for (const char* name : {"anaconda3", "miniconda3", "miniforge3", "Continuum/anaconda3",
                                 "Continuum/miniconda3"}) {
            homes << QDir(local).filePath(QString::fromLatin1(name));
        }
    }
#endif
    return homes;
}

// Conda keeps python.exe at the top of its home on Windows, but under "bin" elsewhere.
QString condaInterpreter(const QString& home) {
#ifdef Q_OS_WIN
    return QDir(home).filePath(kInterpreterName);
#else
    return QDir(home).filePath(QStringLiteral("bin/python3"));
#endif
}

#ifdef Q_OS_WIN
// One tag's interpreter: its ExecutablePath, else python.exe in the folder
// its InstallPath's default value names.
QString registeredInterpreter(QSettings& tags, const QString& tag) {
    const QString executable =
        tags.value(tag + QStringLiteral("/InstallPath/ExecutablePath")).toString();
    if (!executable.isEmpty()) {
        return executable;
    }
    // QSettings reaches the unnamed value of a registry key under the name "Default".
    const QString folder = tags.value(tag + QStringLiteral("/InstallPath/Default")).toString();
    return folder.isEmpty() ? QString() : QDir(folder).filePath(kInterpreterName);
}

void addRegistered(QStringList& found, const QString& root, QSettings::Format view) {
    QSettings python(root + QStringLiteral("\\Software\\Python"), view);
    for (const QString& company : python.childGroups()) {
        if (company.compare(QStringLiteral("PyLauncher"), Qt::CaseInsensitive) == 0) {
            continue;  // the launcher's own settings, no Python
        }
        // Inside the group, childGroups() lists this company's tags and registeredInterpreter()
        // reads keys relative to it. Each beginGroup() needs its endGroup(), or the next company
        // would be looked up beneath this one.
        python.beginGroup(company);
        for (const QString& tag : python.childGroups()) {
            if (QString interpreter = registeredInterpreter(python, tag); !interpreter.isEmpty()) {
                found << interpreter;
            }
        }
        python.endGroup();
    }
}
#endif

// Compares whole folder names, without regard to case: "C:\Apps\windowsapps\py.exe" matches,
// "C:\WindowsApps2\py.exe" does not. An empty path gives false.
bool underWindowsApps(const QString& path) {
    for (const QString& part : QDir::fromNativeSeparators(path).split(QLatin1Char('/'))) {
        if (part.compare(QStringLiteral("WindowsApps"), Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

// The key by which two paths count as the same Python. A plain link is followed:
// /usr/local/bin/python3 linking to /usr/bin/python3 gets the key of the latter. In a virtual
// environment only the folder is resolved and the file name is kept, so env/bin/python3 stays
// apart from the Python it links to. The pyvenv.cfg is sought beside the interpreter and one
// folder up, since the interpreter usually sits in "bin" or "Scripts".
QString identity(const QString& interpreter) {
    const QFileInfo file(interpreter);
    const QDir folder = file.absoluteDir();
    const bool virtualEnvironment =
        folder.exists(QStringLiteral("pyvenv.cfg")) ||
        QFileInfo::exists(folder.filePath(QStringLiteral("../pyvenv.cfg")));
    QString key = virtualEnvironment ? QFileInfo(folder.absolutePath()).canonicalFilePath() +
                                           QLatin1Char('/') + file.fileName()
                                     : file.canonicalFilePath();
    if (key.isEmpty()) {
        key = file.absoluteFilePath();  // gone: only the same path is the same
    }
#ifdef Q_OS_WIN
    // Windows paths that differ only in case reach the same file.
    key = key.toLower();
#endif
    return key;
}

}  // namespace

QStringList registeredPythons() {
    QStringList found;
#ifdef Q_OS_WIN
    // The user's own entries come before the machine's. An entry seen in both views is listed
    // twice here.
    for (const char* root : {"HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE"}) {
        for (const auto view : {QSettings::Registry64Format, QSettings::Registry32Format}) {
            addRegistered(found, QString::fromLatin1(root), view);
        }
    }
#endif
    return found;
}

QStringList pythonsOnSearchPath() {
    QStringList found;
    // An empty part would stand for the current folder, so it is skipped.
    const QStringList folders =
        qEnvironmentVariable("PATH").split(QDir::listSeparator(), Qt::SkipEmptyParts);
    for (const QString& folder : folders) {
        if (underWindowsApps(folder)) {
            continue;
        }
        const QString interpreter = QDir(folder).filePath(kInterpreterName);
        if (QFileInfo(interpreter).isFile() && QFileInfo(interpreter).isExecutable()) {
            found << QDir::toNativeSeparators(interpreter);
        }
    }
    return found;
}

PythonPlaces pythonPlaces(const QString& chosen) {
    PythonPlaces places;
    // With VELNAROD_PYTHON_DIR set, this is the folder it names and the next call adds the one
    // beside the program. Without it both name the same folder, and the repeat stays in the list.
    addIfThere(places.first, pythonInterpreterIn(pythonHomeForReaders()),
               PythonOrigin::ProgramFolder);
    addIfThere(places.first,
               pythonInterpreterIn(
                   QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("python"))),
               PythonOrigin::ProgramFolder);
    if (!chosen.isEmpty()) {
        places.first.push_back(
            {QDir::toNativeSeparators(chosen).toStdString(), PythonOrigin::Chosen});
    }
    const QString own = ownPythonEnvironmentHome();
#ifdef Q_OS_WIN
    // A virtual environment keeps its interpreter under "Scripts".
    addIfThere(places.first, QDir(own).filePath(QStringLiteral("Scripts/python.exe")),
               PythonOrigin::OwnEnvironment);
#endif
    addIfThere(places.first, pythonInterpreterIn(own), PythonOrigin::OwnEnvironment);
    for (const QString& interpreter : registeredPythons()) {
        addIfThere(places.first, interpreter, PythonOrigin::Registry);
    }
#ifdef Q_OS_WIN
    places.launcher = QStandardPaths::findExecutable(QStringLiteral("py"));
    // The launcher may itself be a Store alias; clearing the path means it is not asked.
    if (underWindowsApps(places.launcher)) {
        places.launcher.clear();
    }
#endif
    for (const QString& home : condaHomes()) {
        addIfThere(places.rest, condaInterpreter(home), PythonOrigin::Conda);
    }
    for (const QString& interpreter : pythonsOnSearchPath()) {
        addIfThere(places.rest, interpreter, PythonOrigin::SearchPath);
    }
    return places;
}

std::vector<PythonCandidate> withoutDuplicates(const std::vector<PythonCandidate>& candidates) {
    std::vector<PythonCandidate> unique;
    std::set<QString> seen;
    for (const PythonCandidate& candidate : candidates) {
        // insert() reports true only for a key not seen before. A Python listed from the registry
        // and again from the search path thus keeps the registry as its origin.
        if (seen.insert(identity(toQ(candidate.interpreter))).second) {
            unique.push_back(candidate);
        }
    }
    return unique;
}

}  // namespace velnarod::services
