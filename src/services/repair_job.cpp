/*
 * Wraps one chat exchange: starting and cancelling are passed to the chat, and its reply becomes
 * the value. A reply without usable source still succeeds, with an empty value.
 */
#include "repair_job.h"

namespace velnarod::services {

RepairJob::RepairJob(const check::RepairRequest& request, QObject* parent)
    : JobOf(parent), chat_(check::repairExchange(request), kRepairDeadline) {
    connect(&chat_, &ChatJob::finished, this, &RepairJob::onChatFinished);
}

void RepairJob::begin() {
    chat_.start();
}

void RepairJob::abort() {
    chat_.cancel();
}

void RepairJob::onChatFinished() {
    if (chat_.failure()) {
        return fail(*chat_.failure());
    }
    succeed(check::repairedSource(chat_.value()));
}

}  // namespace velnarod::services
