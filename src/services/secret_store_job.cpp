/*
 * Reads, writes or deletes a list of secrets, one request to the system's store at a time. next()
 * starts the request for the entry at at_, and onAnswer() notes the result, moves at_ on and calls
 * next() again, until found_ is handed over as the value. The first real error ends the job;
 * entries written or deleted before it stay so.
 */
#include "secret_store_job.h"

#if VELNAROD_HAVE_QTKEYCHAIN
#include <qt6keychain/keychain.h>
#endif

namespace velnarod::services {

SecretStoreJob::SecretStoreJob(Action action, std::map<std::string, std::string> entries,
                               QString service, QObject* parent)
    : JobOf(parent), action_(action), entries_(entries.begin(), entries.end()),
      service_(std::move(service)) {}

SecretStoreJob::~SecretStoreJob() {
    abandon();
}

bool SecretStoreJob::builtIn() {
    return VELNAROD_HAVE_QTKEYCHAIN != 0;
}

void SecretStoreJob::begin() {
    if (!builtIn()) {
        fail(Error("this build of the program has no secret store"));
        return;
    }
    next();
}

// A store's job cannot be stopped; it ends on its own and deletes itself, and
// what it says then reaches no one.
void SecretStoreJob::abort() {
    if (pending_) {
        pending_->disconnect(this);
    }
}

#if VELNAROD_HAVE_QTKEYCHAIN

void SecretStoreJob::next() {
    // With no entries this holds at once, and the job succeeds with an empty result.
    if (at_ == entries_.size()) {
        succeed(std::move(found_));
        return;
    }
    const auto& [account, secret] = entries_[at_];
    QKeychain::Job* job = nullptr;
    if (action_ == Action::Read) {
        job = new QKeychain::ReadPasswordJob(service_);
    } else if (action_ == Action::Write) {
        auto* write = new QKeychain::WritePasswordJob(service_);
        write->setTextData(QString::fromStdString(secret));
        job = write;
    } else {
        job = new QKeychain::DeletePasswordJob(service_);
    }
    // Without a parent: the job may outlive this one, and deletes itself.
    job->setAutoDelete(true);
    job->setKey(QString::fromStdString(account));
    pending_ = job;
    connect(job, &QKeychain::Job::finished, this, &SecretStoreJob::onAnswer);
    job->start();
}

void SecretStoreJob::onAnswer(QKeychain::Job* answer) {
    // The answered job deletes itself, so a later abort() must not find it here.
    pending_.clear();
    const std::string& account = entries_[at_].first;
    const QKeychain::Error error = answer->error();
    // A missing entry is an answer, not a failure: reading gives the account an empty value, and
    // deleting has nothing left to do. For a write it falls through to the error below.
    if (error == QKeychain::EntryNotFound && action_ != Action::Write) {
        found_[account] = std::nullopt;
    } else if (error != QKeychain::NoError) {
        const char* verb = action_ == Action::Read    ? "read"
                           : action_ == Action::Write ? "write"
                                                      : "delete";
        // The store's own words are the cause, for the user to see alone.
        fail(Error(std::string("the system's secret store could not ") + verb + " \"" + account +
                       "\"",
                   Error(answer->errorString().toStdString())));
        return;
    } else if (action_ == Action::Read) {
        // The cast holds because next() creates a ReadPasswordJob whenever action_ is Read.
        found_[account] =
            static_cast<QKeychain::ReadPasswordJob*>(answer)->textData().toStdString();
    }
    ++at_;
    next();
}

#else

// begin() fails before it gets here in a build without the store; the bodies only complete the
// class.
void SecretStoreJob::next() {}

void SecretStoreJob::onAnswer(QKeychain::Job*) {}

#endif

}  // namespace velnarod::services
