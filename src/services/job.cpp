#include "job.h"

namespace velnarod::services {

Job::Job(QObject* parent) : QObject(parent) {}

// By the time this runs the derived job is gone, and with it its abort():
// each job stops its own I/O in its destructor.
Job::~Job() = default;

void Job::start() {
    if (state_ != State::Ready) {
        return;
    }
    state_ = State::Running;
    begin();
}

void Job::cancel() {
    if (state_ != State::Running) {
        return;
    }
    // The job's own signals stop here: what abort() makes its I/O report
    // must not reach the window after the cancel.
    // Whatever outcome the aborted I/O reports on its way out is dropped too.
    const bool wasBlocked = blockSignals(true);
    aborting_ = true;
    abort();
    aborting_ = false;
    blockSignals(wasBlocked);
    end(Error(ErrorKind::Cancelled, cancelledText()));
}

bool Job::wasCancelled() const {
    return failure_ && failure_->kind() == ErrorKind::Cancelled;
}

void Job::succeed() {
    end(std::nullopt);
}

void Job::fail(Error error) {
    end(std::move(error));
}

void Job::end(std::optional<Error> failure) {
    if (state_ != State::Running || aborting_) {
        return;
    }
    state_ = State::Done;
    failure_ = std::move(failure);
    emit finished();
}

}  // namespace velnarod::services
