#pragma once

#include "error.h"
#include "line_splitter.h"
#include "process_tree.h"

#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <string_view>

#include <QObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTimer>

namespace velnarod::services {

// A child whose output is read line by line while it runs: standard input
// on the null device, standard output and standard error apart. It runs in
// a tree of its own (ProcessTree), so that stopping it, or its deadline,
// ends everything it started. Event-driven: lines and the end come as
// signals on the thread that owns it, and nothing waits for the child.
// The longest line of a child's output that reaches a log or the window.
inline constexpr std::size_t kLogLineLimit = 4096;

struct ChildSpec {
    QString program = {};   // a path, or a bare name looked up on the search path
    QStringList args = {};  // never passed through a shell
    // The child's whole environment; nothing means this process's own.
    std::optional<QProcessEnvironment> environment = std::nullopt;
    QString workingDirectory = {};       // empty: this process's own
    std::chrono::milliseconds limit{0};  // 0: no deadline
    // Lines of standard output longer than this are cut (see LineSplitter);
    // standard error's are always cut at kLogLineLimit.
    std::size_t outLineLimit = kLogLineLimit;
    // The most memory the child and all it starts may commit, where the
    // system can hold a tree to it (ProcessTree::limitMemory); 0: no limit.
    std::uint64_t memoryLimit = 0;
};

enum class OutputStream { Out, Err };

struct ChildExit {
    bool timedOut = false;  // the deadline passed and the tree was ended
    int exitStatus = 0;     // when it ended by itself
};

// How a child ended, or why it could not start or was ended by a signal we
// did not send (ErrorKind::Process). Wrapped, so that Qt's meta-types ask
// nothing of the expected inside.
struct ChildEnd {
    Result<ChildExit> outcome;
};

// "exit status N", carrying N; an unsigned rendering keeps Windows'
// NTSTATUS-style codes readable.
Error exitStatusError(int status);

// A child that could not start: "start PROGRAM: why".
Error startError(const QString& program, const QString& why);

// A child that QProcess saw crash: on Linux ended by a signal ("signal:
// terminated", from the number QProcess gives as its exit code); on Windows
// an exception status, as exitStatusError.
Error crashError(int exitCode);

class ChildProcess : public QObject {
    Q_OBJECT

public:
    explicit ChildProcess(QObject* parent = nullptr);
    // Kills what is left of the tree at once.
    ~ChildProcess() override;

    // Once per object.
    void start(const ChildSpec& spec);
    // Ends the child with its whole tree: asked first, killed after a short
    // grace (see ProcessTree::terminate); no signal follows. The object
    // leaves its parent and deletes itself once the child is gone, so the
    // caller lets go of it here; what must outlive the child (the folder it
    // runs in) is tied to its destroyed() signal.
    void stopAndRelease();

signals:
    // Every line, without its line end; a last piece without one too.
    void lineRead(velnarod::services::OutputStream stream, std::string_view line);
    // Exactly once, unless stopped first.
    void ended(const velnarod::services::ChildEnd& end);

private:
    void read(OutputStream stream);
    void onFinished(int exitCode, QProcess::ExitStatus status);
    void onError(QProcess::ProcessError error);
    void onDeadline();
    void endTree();
    void flush();
    void report(const Result<ChildExit>& outcome);

    QProcess process_;
    ProcessTree tree_;
    QTimer deadline_;
    QTimer grace_;
    QString program_;
    std::array<LineSplitter, 2> splitters_{LineSplitter(kLogLineLimit),
                                           LineSplitter(kLogLineLimit)};
    bool done_ = false;      // nothing more is reported
    bool ending_ = false;    // the tree was asked to end
    bool timedOut_ = false;  // ... because the deadline passed
    bool released_ = false;
};

}  // namespace velnarod::services
