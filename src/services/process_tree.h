#pragma once

#include <cstdint>

#include <QtGlobal>

class QProcess;

namespace velnarod::services {

// Keeps a child and everything it starts together, so that ending the child
// ends its whole tree: a process group of its own on Linux; on Windows a job
// object that kills its members when it is closed, with the child started
// suspended and let go only once it is inside the job, so that nothing it
// starts can escape first.
class ProcessTree {
public:
    ProcessTree();
    ~ProcessTree();  // ends what is left of the tree

    ProcessTree(const ProcessTree&) = delete;
    ProcessTree& operator=(const ProcessTree&) = delete;

    // Before the start.
    void prepare(QProcess& process);
    // Before the start: the most memory the whole tree may commit, in bytes
    // (0: no limit). A job object limit on Windows, where an allocation past
    // it fails; elsewhere nothing, as the check's runner watches its kernel.
    void limitMemory(std::uint64_t bytes);
    // Right after a successful start.
    void adopt(QProcess& process);
    // Asks the child and everything it started to end (SIGTERM to the group
    // on Linux, so that a child can take along what it put in sessions of
    // their own; on Windows the same as kill()).
    void terminate();
    // Ends the child and everything it started, at once.
    void kill();

private:
    qint64 pid_ = 0;
#ifdef Q_OS_WIN
    void* job_ = nullptr;
    void* started_ = nullptr;  // Qt's PROCESS_INFORMATION of the start
#endif
};

}  // namespace velnarod::services
