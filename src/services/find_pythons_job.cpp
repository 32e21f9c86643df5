/*
 * Lists Python interpreters and asks each one about itself through a child process. With a
 * launcher set, its list is fetched first and probeAll() runs when that child ends; otherwise
 * probeAll() runs directly. The probes then run side by side, each with its own slot of outputs_,
 * and onProbed() counts them down in pending_ until the last one ends the job. One interpreter's
 * failure is stored as its result and does not stop the others.
 */
#include "find_pythons_job.h"

#include "check/check_python.h"
#include "qt_text.h"

#include <QDir>
#include <QTemporaryDir>

namespace velnarod::services {
namespace {

// The slot of the launcher's list, after every probe's.
constexpr std::size_t kNoSlot = static_cast<std::size_t>(-1);

}  // namespace

FindPythonsJob::FindPythonsJob(PythonPlaces places, std::chrono::milliseconds limit,
                               QObject* parent)
    : JobOf(parent), places_(std::move(places)), limit_(limit) {}

FindPythonsJob::~FindPythonsJob() {
    abandon();
}

void FindPythonsJob::begin() {
    // Python puts the folder it runs in on its import path unless isolated:
    // a stray "json.py" in ours must not answer for it.
    folder_ = std::make_unique<QTemporaryDir>(QDir::tempPath() +
                                              QStringLiteral("/velnarod_probe_XXXXXX"));
    if (!folder_->isValid()) {
        fail(Error(ErrorKind::Io, "mkdir: " + folder_->errorString().toStdString()));
        return;
    }
    if (places_.launcher.isEmpty()) {
        probeAll({});
    } else {
        askLauncher();
    }
}

// The slot says which entry of outputs_ collects the child's standard output; kNoSlot picks the
// last entry, which is the sole one while the launcher runs.
ChildProcess* FindPythonsJob::startChild(const QString& program, const QStringList& args,
                                         std::size_t slot) {
    auto* child = new ChildProcess(this);
    children_.push_back(child);
    connect(child, &ChildProcess::lineRead, this,
            [this, slot](OutputStream stream, std::string_view line) {
                std::string& output = outputs_[slot == kNoSlot ? outputs_.size() - 1 : slot];
                // A line that would reach the cap is dropped whole, and the strict comparison
                // leaves room for the newline; a shorter line after it can still be kept.
                if (stream == OutputStream::Out &&
                    output.size() + line.size() < check::kMaxProbeOutputBytes) {
                    output.append(line).push_back('\n');
                }
            });
    child->start({.program = program,
                  .args = args,
                  .workingDirectory = folder_->path(),
                  .limit = limit_,
                  .outLineLimit = check::kMaxProbeOutputBytes});
    return child;
}

void FindPythonsJob::askLauncher() {
    outputs_.assign(1, {});
    ChildProcess* child = startChild(places_.launcher, {QStringLiteral("-0p")}, kNoSlot);
    connect(child, &ChildProcess::ended, this, [this](const ChildEnd& end) {
        const bool answered = end.outcome && !end.outcome->timedOut && end.outcome->exitStatus == 0;
        // Whatever goes wrong with the launcher gives an empty list, and the search goes on with
        // the given places.
        probeAll(answered ? check::readLauncherList(outputs_.back()) : std::vector<std::string>{});
    });
}

void FindPythonsJob::probeAll(const std::vector<std::string>& listed) {
    std::vector<check::PythonCandidate> all = places_.first;
    for (const std::string& interpreter : listed) {
        all.push_back({interpreter, check::PythonOrigin::Launcher});
    }
    all.insert(all.end(), places_.rest.begin(), places_.rest.end());
    for (check::PythonCandidate& candidate : withoutDuplicates(all)) {
        // Stands in until onProbed() writes the real answer at the same index.
        found_.push_back({std::move(candidate), std::unexpected(Error("not probed"))});
    }
    outputs_.assign(found_.size(), {});
    // Set in full before the first child starts, so the count reaches zero only at the last
    // answer.
    pending_ = found_.size();
    // With no child there is no ended signal to finish the job.
    if (pending_ == 0) {
        succeed(std::move(found_));
        return;
    }
    for (std::size_t i = 0; i < found_.size(); ++i) {
        probe(i);
    }
}

void FindPythonsJob::probe(std::size_t index) {
    const QStringList args = toQList(check::isolatedPython({"-c", check::pythonProbeScript()}));
    ChildProcess* child = startChild(toQ(found_[index].candidate.interpreter), args, index);
    connect(child, &ChildProcess::ended, this,
            [this, index](const ChildEnd& end) { onProbed(index, end); });
}

void FindPythonsJob::onProbed(std::size_t index, const ChildEnd& end) {
    Result<check::PythonProbe>& probe = found_[index].probe;
    // The order matters: the outcome holds a value only past the first test, and the exit status
    // counts only if the deadline did not end the child.
    if (!end.outcome) {
        probe = std::unexpected(end.outcome.error());
    } else if (end.outcome->timedOut) {
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limit_).count();
        probe = std::unexpected(
            Error(ErrorKind::TimedOut, "no answer after " + std::to_string(seconds) + " s"));
    } else if (end.outcome->exitStatus != 0) {
        probe = std::unexpected(exitStatusError(end.outcome->exitStatus));
    } else {
        probe = check::readPythonProbe(outputs_[index]);
    }
    if (--pending_ == 0) {
        // Only the pointers go: this runs inside a child's own signal, so deleting here would
        // destroy the sender.
        children_.clear();  // all ended; they go with the job
        succeed(std::move(found_));
    }
}

// A probe is a moment of Python: killed and reaped here at once, so that
// nothing of a search outlives it, even when the program ends next.
void FindPythonsJob::abort() {
    for (ChildProcess* child : children_) {
        delete child;
    }
    children_.clear();
}

}  // namespace velnarod::services
