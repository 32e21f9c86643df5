#pragma once

#include "check/pip_output.h"
#include "child_process.h"
#include "job.h"

#include <chrono>
#include <memory>
#include <string>

#include <QTemporaryDir>

namespace velnarod::services {

// Installs a package that a cell could not import: "<python> -m pip install
// <package>", its output piped. Every non-blank line comes as the note of a
// progress (the window shows the last). Fails with "pip install failed: %w"
// (exit status, start error, or no end within the limit); after an exit
// status come pip's error lines and the advice for them (see pipFailure).
// The environment pip runs in: this process's, without pip's warning about
// running as root, which would be the last line a student sees.
QProcessEnvironment pipEnvironment();

// How a pip run ended, as the error it is ("pip install failed: ..."), or
// nothing when pip succeeded. An exit status carries what pip said.
std::optional<Error> pipFailure(const Result<ChildExit>& outcome, const check::PipOutput& said,
                                std::chrono::milliseconds limit);

class InstallJob : public Job {
    Q_OBJECT

public:
    InstallJob(std::string python, std::string package,
               std::chrono::milliseconds limit = std::chrono::minutes(10),
               QObject* parent = nullptr);
    ~InstallJob() override;

protected:
    void begin() override;
    void abort() override;
    std::string cancelledText() const override { return "pip install failed: cancelled"; }

private:
    void onEnded(const ChildEnd& end);

    std::string python_;
    std::string package_;
    std::chrono::milliseconds limit_;
    std::unique_ptr<QTemporaryDir> folder_;  // pip's working folder
    std::unique_ptr<ChildProcess> child_;
    check::PipOutput said_;
};

}  // namespace velnarod::services
