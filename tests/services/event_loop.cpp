/*
 * Lets tests wait for asynchronous work by running Qt events on the calling thread, either in
 * short polling rounds or in a nested event loop that a signal or timer ends.
 */
#include "event_loop.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

namespace velnarod::test {

bool spinUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const QDeadlineTimer deadline(limit);
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // As a running event loop would: objects given up with deleteLater go.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // A short rest between rounds, so that waiting doesn't keep a processor busy.
        QThread::msleep(5);
    }
    return true;
}

bool runUntilDone(const services::Job& job, std::chrono::milliseconds limit) {
    // A job that is already done won't emit finished again, and the loop would run until the
    // limit.
    if (job.isDone()) {
        return true;
    }
    QEventLoop loop;
    QObject::connect(&job, &services::Job::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(limit, &loop, &QEventLoop::quit);
    loop.exec();
    return job.isDone();
}

void runFor(std::chrono::milliseconds span) {
    QEventLoop loop;
    QTimer::singleShot(span, &loop, &QEventLoop::quit);
    loop.exec();
}

bool runToEnd(services::Job& job, std::chrono::milliseconds limit) {
    job.start();
    return spinUntil([&] { return job.isDone(); }, limit);
}

}  // namespace velnarod::test
