#pragma once

#include "check/cell_repair.h"

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <QObject>
#include <QString>

namespace velnarod::gui {

// The repair request of a failed cell, on a thread of its own. The thread
// never touches a widget; it reports through signals that receivers on the
// interface thread get queued. Destroying the worker cancels and waits for
// the thread.
class CheckWorker : public QObject {
    Q_OBJECT

public:
    CheckWorker() = default;
    ~CheckWorker() override;

    void startRepair(check::RepairRequest request);

    void cancel();
    void wait();

signals:
    // No source and no error: the reply held no python block.
    void repairFinished(std::shared_ptr<const std::vector<std::string>> source,
                        const QString& errorText);

private:
    std::jthread thread_;
};

}  // namespace velnarod::gui
