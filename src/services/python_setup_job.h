#pragma once

#include "check/pip_output.h"
#include "child_process.h"
#include "config/config.h"
#include "job.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace velnarod::services {

// What a set-up does, decided before it starts.
struct PythonSetupPlan {
    // The Python a private environment is built on; unused when
    // `installsPython`.
    QString base;
    // Where the Python goes: the environment's folder, or the folder the
    // official installer installs into.
    QString home;
    // Windows without a usable Python: download the official installer and
    // install silently for this user into `home`, instead of a venv.
    bool installsPython = false;
    QString installerUrl;
    QByteArray installerSha256;  // hex
    // A venv that also sees the system's packages (Debian's Jupyter).
    bool systemSitePackages = false;
    std::string packageIndex;           // empty: PyPI
    std::vector<std::string> packages;  // what pip installs; empty: no pip
    std::chrono::milliseconds stepLimit{std::chrono::minutes(30)};
};

// The plan for the settings and a Python found on the computer (`base`, may
// be empty): on Windows without one, the official installer into the folder
// beside the program; else a venv in the program's own environment folder,
// on `base` or, on Linux, on /usr/bin/python3 (else python3 on the path),
// with the system's packages in view.
PythonSetupPlan pythonSetupPlan(const config::PythonSetupConfig& settings, const QString& base);

// The marker the set-up writes last into a home it finished.
QString setupMarkerIn(const QString& home);

// Sets up a Python with Jupyter as the plan says, step by step: download and
// silent install, or "python -m venv"; then pip; then the marker. Progress is
// determinate over the whole set-up, and every line a step's child writes is
// the note of a progress. A home that already holds an interpreter is reused
// (pip runs again, which finishes a set-up that was cut short); one without
// is made afresh. A set-up that fails or is cancelled removes the home it
// made (after a cancel, once the child is gone) and leaves a reused one as it
// was. Gives the interpreter.
class PythonSetupJob : public JobOf<QString> {
    Q_OBJECT

public:
    explicit PythonSetupJob(PythonSetupPlan plan, QObject* parent = nullptr);
    ~PythonSetupJob() override;

protected:
    void begin() override;
    void abort() override;
    std::string cancelledText() const override { return "Python set-up cancelled"; }

private:
    struct Step {
        int weight;
        std::function<void()> run;
    };

    void planSteps();
    void next();
    void download();
    void install(const QString& installer);
    void makeVenv();
    void installPackages();
    void finishSetup();
    void runChild(const QString& program, const std::vector<std::string>& args,
                  std::function<void(const ChildEnd&)> onEnd);
    void stepProgress(double fraction, const QString& note);
    void failWith(Error why);
    void removeMadeHome();

    const PythonSetupPlan plan_;
    std::vector<Step> steps_;
    std::size_t step_ = 0;
    bool madeHome_ = false;
    std::unique_ptr<QTemporaryDir> folder_;  // the children's working folder, and the download's
    std::unique_ptr<ChildProcess> child_;
    std::unique_ptr<Job> download_;
    check::PipOutput said_;
    int lines_ = 0;  // of the running step
};

}  // namespace velnarod::services
