#include "processes.h"

#include "child_process.h"

#include <QProcess>
#include <QStandardPaths>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace velnarod::services {
namespace {

bool namesAPath(const QString& program) {
#ifdef Q_OS_WIN
    return program.contains(u'/') || program.contains(u'\\') || program.contains(u':');
#else
    return program.contains(u'/');
#endif
}

// Consoles show as they would from a command line: Qt hides a console child's
// window when we have no console, and pip's and Jupyter's windows are the
// student's only sight of them on Windows.
void showConsole(QProcess& process) {
#ifdef Q_OS_WIN
    process.setCreateProcessArgumentsModifier(
        [](QProcess::CreateProcessArguments* args) { args->flags &= ~CREATE_NO_WINDOW; });
#else
    (void)process;
#endif
}

}  // namespace

Result<QString> resolveProgram(const QString& program) {
    if (program.isEmpty()) {
        return std::unexpected(Error(ErrorKind::Process, "start: no program given"));
    }
    if (namesAPath(program)) {
        return program;
    }
    const QString found = QStandardPaths::findExecutable(program);
    if (found.isEmpty()) {
        return std::unexpected(
            startError(program, QStringLiteral("executable file not found in PATH")));
    }
    return found;
}

namespace {

// The program as the start runs it, with its arguments and its console shown.
Status prepare(QProcess& process, const QString& program, const QStringList& args) {
    const auto resolved = resolveProgram(program);
    if (!resolved) {
        return std::unexpected(resolved.error());
    }
    process.setProgram(*resolved);
    process.setArguments(args);
    showConsole(process);
    return {};
}

}  // namespace

Status runToSuccess(const QString& program, const QStringList& args, Streams streams,
                    const QString& workingDirectory) {
    QProcess process;
    if (auto prepared = prepare(process, program, args); !prepared) {
        return prepared;
    }
    process.setWorkingDirectory(workingDirectory);
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    if (streams == Streams::NullInput) {
        process.setStandardInputFile(QProcess::nullDevice());
    } else {
        process.setInputChannelMode(QProcess::ForwardedInputChannel);
    }
    process.start();
    if (!process.waitForStarted(-1)) {
        return std::unexpected(startError(program, process.errorString()));
    }
    process.waitForFinished(-1);
    if (process.exitStatus() == QProcess::CrashExit) {
        return std::unexpected(crashError(process.exitCode()));
    }
    if (process.exitCode() != 0) {
        return std::unexpected(exitStatusError(process.exitCode()));
    }
    return {};
}

Status startDetached(const QString& program, const QStringList& args,
                     const QProcessEnvironment& environment, const QString& workingDirectory) {
    QProcess process;
    if (auto prepared = prepare(process, program, args); !prepared) {
        return prepared;
    }
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(workingDirectory);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
#ifndef Q_OS_WIN
    // A terminal's Ctrl+C or hang-up aimed at us must not end it.
    process.setChildProcessModifier([] { ::setsid(); });
#endif
    if (!process.startDetached()) {
        return std::unexpected(startError(program, process.errorString()));
    }
    return {};
}

}  // namespace velnarod::services
