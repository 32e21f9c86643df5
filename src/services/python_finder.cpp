#include "python_finder.h"

#include "find_pythons_job.h"

#include <memory>

namespace velnarod::services {

PythonFinder::PythonFinder(std::function<QString()> chosen, QObject* parent)
    : QObject(parent), chosen_(std::move(chosen)) {}

PythonFinder::~PythonFinder() = default;

void PythonFinder::whenKnown(QObject* context, std::function<void()> then) {
    if (known_ && job_ == nullptr) {
        then();
        return;
    }
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection =
        connect(this, &PythonFinder::changed, context, [connection, then = std::move(then)] {
            QObject::disconnect(*connection);
            then();
        });
    if (job_ == nullptr) {
        refresh();
    }
}

void PythonFinder::refresh() {
    delete job_;  // a search for what may have changed since
    known_ = false;
    auto* job = new FindPythonsJob(pythonPlaces(chosen_()), kProbeLimit, this);
    job_ = job;
    connect(job, &Job::finished, this, [this, job] { onFinished(*job); });
    emit searching();
    job->start();  // may end at once, with nothing to probe
}

void PythonFinder::setFound(std::vector<check::FoundPython> found) {
    delete job_;
    job_ = nullptr;
    found_ = std::move(found);
    known_ = true;
    emit changed();
}

void PythonFinder::onFinished(FindPythonsJob& job) {
    job_ = nullptr;
    job.deleteLater();
    // It fails only when it cannot make its folder: then nothing is found.
    setFound(job.hasValue() ? job.takeValue() : std::vector<check::FoundPython>{});
}

}  // namespace velnarod::services
