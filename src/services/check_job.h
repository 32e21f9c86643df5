#pragma once

#include "check/notebook_check.h"
#include "child_process.h"
#include "job.h"

#include <memory>
#include <string>
#include <vector>

#include <QTemporaryDir>

namespace velnarod::services {

struct CheckResult {
    // The modules the runner needs that the Python lacks; when there are any,
    // nothing was run and the report is empty.
    std::vector<std::string> missingModules;
    check::CheckReport report;
};

// Checks a notebook by running it. First asks the Python whether it has what
// the runner needs; then writes the runner and the notebook into a fresh
// folder under the temporary folder, runs them there with their deadline, and
// removes the folder. Progress comes once when the kernel is up and once per
// finished code cell. A run past its deadline succeeds with a report whose
// outcome is TimedOut; a cancel keeps the report of the cells run by then.
class CheckJob : public JobOf<CheckResult> {
    Q_OBJECT

public:
    explicit CheckJob(check::CheckRequest request, QObject* parent = nullptr);
    ~CheckJob() override;

signals:
    // After the progress it belongs to.
    void cellChecked(std::shared_ptr<const velnarod::check::CellResult> cell);

protected:
    void begin() override;
    void abort() override;

private:
    void onProbeLine(OutputStream stream, std::string_view line);
    void onProbeEnded(const ChildEnd& end);
    void run();
    Status prepareFolder();
    void onRunEnded(const ChildEnd& end);
    void onProgress(const check::CheckProgress& progress);
    void endChild();

    check::CheckRequest request_;
    std::unique_ptr<ChildProcess> child_;
    std::unique_ptr<QTemporaryDir> folder_;
    std::unique_ptr<check::ReportBuilder> builder_;
    std::vector<std::string> missing_;
};

}  // namespace velnarod::services
