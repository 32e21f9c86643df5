#pragma once

#include "check/found_python.h"
#include "child_process.h"
#include "job.h"
#include "python_places.h"

#include <chrono>
#include <memory>
#include <vector>

class QTemporaryDir;

namespace velnarod::services {

// How long one Python may take to answer its probe; a Python that hangs
// (a broken install, a network drive) must not hold up the others.
inline constexpr std::chrono::seconds kProbeLimit{10};

// Finds the Pythons of `places` and asks each what it is and has: the Windows
// launcher's list first when there is a launcher, then every interpreter at
// once, each "<python> -I -c <probe>" from a private empty folder within the
// limit. Succeeds with every interpreter once, in the order of the places,
// each with its answer or why there is none; it fails only when cancelled.
class FindPythonsJob : public JobOf<std::vector<check::FoundPython>> {
    Q_OBJECT

public:
    explicit FindPythonsJob(PythonPlaces places, std::chrono::milliseconds limit = kProbeLimit,
                            QObject* parent = nullptr);
    ~FindPythonsJob() override;

protected:
    void begin() override;
    void abort() override;

private:
    void askLauncher();
    void probeAll(const std::vector<std::string>& listed);
    void probe(std::size_t index);
    void onProbed(std::size_t index, const ChildEnd& end);
    ChildProcess* startChild(const QString& program, const QStringList& args, std::size_t slot);

    PythonPlaces places_;
    std::chrono::milliseconds limit_;
    std::unique_ptr<QTemporaryDir> folder_;  // the children's working folder
    std::vector<check::FoundPython> found_;
    std::vector<std::string> outputs_;     // per child slot
    std::vector<ChildProcess*> children_;  // running, owned by this job
    std::size_t pending_ = 0;
};

}  // namespace velnarod::services
