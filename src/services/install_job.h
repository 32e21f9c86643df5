#pragma once

#include "child_process.h"
#include "job.h"

#include <chrono>
#include <memory>
#include <string>

namespace velnarod::services {

// Installs a package that a cell could not import: "<python> -m pip install
// <package>", its output piped. Every non-blank line comes as the note of a
// progress (the window shows the last). Fails with "pip install failed: %w"
// (exit status, start error, or no end within the limit).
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
    std::unique_ptr<ChildProcess> child_;
};

}  // namespace velnarod::services
