#include "child_process.h"

#include "ascii.h"

#include <cstring>

namespace velnarod::services {
namespace {

// Killed, a child is gone in moments: reaping it is no real wait.
constexpr int kReapWait = 5000;  // ms
// How long a tree asked to end has before it is killed.
constexpr std::chrono::seconds kGrace{3};

}  // namespace

Error exitStatusError(int status) {
    ErrorDetails details;
    details.exitCode = status;
    return Error(ErrorKind::Process, "exit status " + std::to_string(static_cast<unsigned>(status)),
                 std::move(details));
}

Error startError(const QString& program, const QString& why) {
    return Error(ErrorKind::Process, "start " + program.toStdString() + ": " + why.toStdString());
}

Error crashError(int exitCode) {
#ifdef Q_OS_WIN
    return exitStatusError(exitCode);
#else
    const char* name = ::strsignal(exitCode);
    return Error(ErrorKind::Process,
                 "signal: " +
                     asciiLower(name != nullptr ? name : "signal " + std::to_string(exitCode)));
#endif
}

ChildProcess::ChildProcess(QObject* parent) : QObject(parent) {
    deadline_.setSingleShot(true);
    connect(&deadline_, &QTimer::timeout, this, &ChildProcess::onDeadline);
    grace_.setSingleShot(true);
    connect(&grace_, &QTimer::timeout, this, [this] { tree_.kill(); });
    connect(&process_, &QProcess::readyReadStandardOutput, this,
            [this] { read(OutputStream::Out); });
    connect(&process_, &QProcess::readyReadStandardError, this,
            [this] { read(OutputStream::Err); });
    connect(&process_, &QProcess::finished, this, &ChildProcess::onFinished);
    connect(&process_, &QProcess::errorOccurred, this, &ChildProcess::onError);
}

ChildProcess::~ChildProcess() {
    process_.disconnect(this);
    tree_.kill();
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished(kReapWait);
    }
}

void ChildProcess::start(const ChildSpec& spec) {
    program_ = spec.program;
    splitters_[0] = LineSplitter(spec.outLineLimit);
    process_.setProgram(spec.program);
    process_.setArguments(spec.args);
    if (spec.environment) {
        process_.setProcessEnvironment(*spec.environment);
    }
    process_.setWorkingDirectory(spec.workingDirectory);
    process_.setStandardInputFile(QProcess::nullDevice());
    tree_.prepare(process_);
    tree_.limitMemory(spec.memoryLimit);
    process_.start(QIODevice::ReadOnly);
    if (process_.state() == QProcess::NotRunning) {
        return;  // errorOccurred reports it
    }
    tree_.adopt(process_);
    if (spec.limit.count() > 0) {
        deadline_.start(spec.limit);
    }
}

void ChildProcess::stopAndRelease() {
    done_ = true;
    released_ = true;
    setParent(nullptr);
    endTree();
    if (process_.state() == QProcess::NotRunning) {
        deleteLater();
    }
}

// Event-driven: the grace timer and the child's end take it from here.
void ChildProcess::endTree() {
    deadline_.stop();
    if (ending_) {
        return;
    }
    ending_ = true;
    if (process_.state() == QProcess::NotRunning) {
        tree_.kill();  // what it left behind
        return;
    }
    tree_.terminate();
    grace_.start(kGrace);
}

void ChildProcess::read(OutputStream stream) {
    const bool out = stream == OutputStream::Out;
    const QByteArray bytes =
        out ? process_.readAllStandardOutput() : process_.readAllStandardError();
    if (done_) {
        return;
    }
    splitters_[out ? 0 : 1].feed(std::string_view(bytes.constData(), bytes.size()),
                                 [&](std::string_view line) { emit lineRead(stream, line); });
}

// What is still in the pipes once the child is gone; a grandchild may keep
// them open, so nothing waits for their end.
void ChildProcess::flush() {
    read(OutputStream::Out);
    read(OutputStream::Err);
    for (const OutputStream stream : {OutputStream::Out, OutputStream::Err}) {
        splitters_[stream == OutputStream::Out ? 0 : 1].finish(
            [&](std::string_view line) { emit lineRead(stream, line); });
    }
}

void ChildProcess::onFinished(int exitCode, QProcess::ExitStatus status) {
    grace_.stop();
    if (ending_) {
        tree_.kill();  // stragglers of the group
    }
    if (released_) {
        deleteLater();
    }
    if (done_) {
        return;
    }
    flush();
    if (timedOut_) {
        report(ChildExit{true, 0});
        return;
    }
    if (status == QProcess::CrashExit) {
        report(std::unexpected(crashError(exitCode)));
        return;
    }
    report(ChildExit{false, exitCode});
}

void ChildProcess::onError(QProcess::ProcessError error) {
    if (done_ || error != QProcess::FailedToStart) {
        return;  // a crash is reported by onFinished
    }
    Error why = startError(program_, process_.errorString());
    // Never from inside start(): whoever started it has not finished its own setup.
    done_ = true;
    QMetaObject::invokeMethod(
        this, [this, why] { emit ended(ChildEnd{std::unexpected(why)}); }, Qt::QueuedConnection);
}

void ChildProcess::onDeadline() {
    if (done_) {
        return;
    }
    timedOut_ = true;
    endTree();  // reported once the child is gone
}

void ChildProcess::report(const Result<ChildExit>& outcome) {
    done_ = true;
    deadline_.stop();
    emit ended(ChildEnd{outcome});
}

}  // namespace velnarod::services
