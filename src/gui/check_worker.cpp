#include "check_worker.h"

#include <chrono>

namespace velnarod::gui {
namespace {

// The bound on one repair request, as on a generation.
constexpr std::chrono::seconds kRepairDeadline{120};

}  // namespace

CheckWorker::~CheckWorker() {
    cancel();
    wait();
}

void CheckWorker::startRepair(check::RepairRequest request) {
    wait();  // the previous request has reported; its thread is ending
    thread_ = std::jthread([this, request = std::move(request)](std::stop_token stop) {
        const ai::Context ctx{std::chrono::steady_clock::now() + kRepairDeadline, stop};
        auto source = check::requestRepair(request, ctx);
        if (!source) {
            emit repairFinished(nullptr, QString::fromStdString(source.error().text()));
        } else if (!source->has_value()) {
            emit repairFinished(nullptr, QString());
        } else {
            emit repairFinished(
                std::make_shared<const std::vector<std::string>>(std::move(**source)), QString());
        }
    });
}

void CheckWorker::cancel() {
    thread_.request_stop();
}

void CheckWorker::wait() {
    if (thread_.joinable()) {
        thread_.join();
    }
}

}  // namespace velnarod::gui
