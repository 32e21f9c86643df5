#pragma once

#include "chat_job.h"
#include "check/cell_repair.h"
#include "job.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace velnarod::services {

// The bound on one repair request, as on a generation that cannot stream.
inline constexpr std::chrono::seconds kRepairDeadline{120};

// Asks the model for a new version of one failing cell: one chat request with
// the provider's settings. Its value is the source of the reply's first
// python block; nothing when the reply holds none. Fails with the request's
// error ("API call failed: %w") or the refusal of the provider's settings.
class RepairJob : public JobOf<std::optional<std::vector<std::string>>> {
    Q_OBJECT

public:
    explicit RepairJob(const check::RepairRequest& request, QObject* parent = nullptr);

protected:
    void begin() override;
    void abort() override;
    std::string cancelledText() const override { return std::string(ai::kCancelledText); }

private:
    void onChatFinished();

    ChatJob chat_;
};

}  // namespace velnarod::services
