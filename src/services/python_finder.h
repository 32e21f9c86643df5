#pragma once

#include "check/found_python.h"

#include <functional>
#include <optional>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QString>

namespace velnarod::services {

class FindPythonsJob;
class JobHost;

// The Pythons of this computer as last found, kept for the whole run: the
// preview, the check and Settings use one answer, and a search (seconds on a
// computer with many Pythons) runs only when nothing is known yet or
// something changed (the Settings choice, a set-up).
class PythonFinder : public QObject {
    Q_OBJECT

public:
    // `chosen` gives the Settings choice when a search starts; the searches
    // are handed to `jobs`.
    PythonFinder(std::function<QString()> chosen, JobHost& jobs, QObject* parent = nullptr);
    ~PythonFinder() override;

    // Whether a finished search (or setFound) gave what found() holds.
    bool isKnown() const { return known_; }
    bool isSearching() const { return !job_.isNull(); }
    // Every Python found, in the order of preference; empty until known.
    const std::vector<check::FoundPython>& found() const { return found_; }
    // The Python the program uses: the first usable one.
    std::optional<check::FoundPython> resolved() const { return check::firstUsable(found_); }

    // Runs `then` (unless `context` is gone) once the Pythons are known: at
    // once when they are and no new search runs, else after the search, which
    // starts when none runs.
    void whenKnown(QObject* context, std::function<void()> then);
    // Forgets the answer and searches again.
    void refresh();
    // Takes `found` as the answer, ending a search that runs.
    void setFound(std::vector<check::FoundPython> found);

signals:
    // A new answer is known.
    void changed();
    // A search started: what found() holds is no longer the answer.
    void searching();

private:
    void onFinished(FindPythonsJob& job);
    // Stops a search that runs; its answer is not wanted.
    void dropSearch();

    std::function<QString()> chosen_;
    JobHost& jobs_;
    bool known_ = false;
    std::vector<check::FoundPython> found_;
    QPointer<FindPythonsJob> job_;  // the search that runs
};

}  // namespace velnarod::services
