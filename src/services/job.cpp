#include "job.h"

namespace velnarod::services {

Job::Job(QObject* parent) : QObject(parent) {}

Job::~Job() = default;

// Called by the destructor of each job: by the time ~Job runs, the derived
// job and its abort() are gone already.
void Job::abandon() {
    if (state_ == State::Running) {
        blockSignals(true);
        aborting_ = true;
        abort();
        state_ = State::Done;
    }
}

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
    // The job's own signals stop here, and whatever outcome the aborted I/O
    // reports on its way out is dropped: nothing reaches the window after the
    // cancel but the one finished below.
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
