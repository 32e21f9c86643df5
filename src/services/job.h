#pragma once

#include "error.h"

#include <optional>
#include <utility>

#include <QObject>
#include <QString>

namespace velnarod::services {

// One long piece of the program's work: a generation, a check, a repair, an
// install, a download. Every job has this one shape: the window starts it, it
// reports progress through signals, and it ends exactly once, with `finished`
// emitted after its outcome is set, whether it succeeded, failed or was
// cancelled. A job lives on the interface thread and its I/O is event-driven,
// so it never blocks a frame and never touches a widget from elsewhere; CPU
// work it cannot split goes to a worker thread of its own. A job destroyed
// while it runs stops its I/O in its own destructor and reports nothing more.
class Job : public QObject {
    Q_OBJECT

public:
    explicit Job(QObject* parent = nullptr);
    ~Job() override;

    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;

    // Once; a second call does nothing.
    void start();
    // Stops the work; the job ends at once with a Cancelled error. Does
    // nothing unless it is running.
    void cancel();
    // The program closes: by default a cancel. A job whose work must not be
    // lost (a version being kept) finishes it instead, before this returns.
    virtual void endForShutdown() { cancel(); }

    bool isRunning() const { return state_ == State::Running; }
    bool isDone() const { return state_ == State::Done; }
    // Set once done: nothing on success, else why it failed.
    const std::optional<Error>& failure() const { return failure_; }
    bool wasCancelled() const;

signals:
    // How far the work is (total 0 while unknown), and a line saying what it does.
    void progressed(int done, int total, const QString& note);
    // Exactly once, after the outcome is set.
    void finished();

protected:
    // Starts the work; it ends later through succeed() or fail().
    virtual void begin() = 0;
    // Stops the I/O at once (aborts the request, kills the process tree); no
    // signal of the job may follow but the one finished that cancel() sends.
    virtual void abort() = 0;
    // The text of the Cancelled error this job ends with.
    virtual std::string cancelledText() const { return "cancelled"; }

    void succeed();
    void fail(Error error);
    // A job destroyed while it runs stops its I/O without a signal, so that
    // nothing outlives it: every job that holds I/O of its own calls this
    // first in its destructor (one built on other jobs leaves it to them).
    void abandon();

private:
    enum class State { Ready, Running, Done };

    void end(std::optional<Error> failure);

    State state_ = State::Ready;
    bool aborting_ = false;
    std::optional<Error> failure_;
};

// A job whose success carries a value.
template <typename T>
class JobOf : public Job {
public:
    using Job::Job;

    // After a success; after a cancel too when the job kept what it had
    // done by then (a check keeps the cells it ran).
    bool hasValue() const { return value_.has_value(); }
    const T& value() const { return *value_; }
    // The value moved out, for the one caller that consumes it.
    T takeValue() { return std::move(*value_); }
    // Once done: the value moved out, or why there is none.
    Result<T> takeOutcome() {
        return failure() ? Result<T>(std::unexpected(*failure())) : Result<T>(takeValue());
    }

protected:
    void succeed(T value) {
        value_ = std::move(value);
        Job::succeed();
    }
    // From abort(): the work done before the cancel, for the caller to keep.
    void keepPartial(T value) { value_ = std::move(value); }

private:
    std::optional<T> value_;
};

}  // namespace velnarod::services
