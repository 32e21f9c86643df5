/*
 * Makes the child the leader of its own process group, whose id is then its pid, so a signal to
 * the negated pid reaches the whole group.
 */
#include "process_tree.h"

#include <QProcess>

#include <signal.h>
#include <unistd.h>

namespace velnarod::services {

ProcessTree::ProcessTree() = default;

ProcessTree::~ProcessTree() {
    kill();
}

void ProcessTree::prepare(QProcess& process) {
    process.setChildProcessModifier([] { ::setpgid(0, 0); });
}

void ProcessTree::limitMemory(std::uint64_t) {}

void ProcessTree::adopt(QProcess& process) {
    pid_ = process.processId();
}

void ProcessTree::terminate() {
    if (pid_ > 0) {
        ::kill(-static_cast<pid_t>(pid_), SIGTERM);
    }
}

void ProcessTree::kill() {
    // A pid of 0 would signal this program's own group; zeroing it below also keeps a later kill()
    // from hitting a reused number.
    if (pid_ > 0) {
        ::kill(-static_cast<pid_t>(pid_), SIGKILL);
        pid_ = 0;
    }
}

}  // namespace velnarod::services
