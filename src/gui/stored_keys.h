#pragma once

#include "config/config.h"
#include "error.h"
#include "job_host.h"
#include "secret_store_job.h"

#include <functional>
#include <map>
#include <set>
#include <string>

#include <QObject>
#include <QPointer>
#include <QString>

namespace velnarod::gui {

// The API keys in the system's secret store: read at start-up when the
// configuration keeps them there, whether the store can be reached, and
// saving into the store or out of it. A key goes into the store before the
// file loses it, and out of the store only once the file holds it again.
class StoredKeys : public QObject {
    Q_OBJECT

public:
    enum class Reach { Unknown, Checking, Reachable, Unreachable };

    // `service` names the keys in the store; tests use one of their own.
    // The store's jobs are handed to `jobs`.
    StoredKeys(config::Config& cfg, services::JobHost& jobs, QString service = {});
    ~StoredKeys() override;

    // Starts reading the keys when the configuration keeps them in the store.
    void load();
    // Finds out once whether the store can be reached.
    void probe();
    Reach reach() const { return reach_; }
    // Why the store cannot be used; empty while it can.
    QString unreachableReason() const { return reason_; }
    // Empty when a request may use `provider`'s key now; else why not: the
    // key is still being read, or its store could not be reached.
    QString refusal(const std::string& provider) const;

    // Saves `provider`'s new `key` with the keys in the store (`useStore`) or
    // in the file: `writeFile` writes the settings, `done` gets the outcome.
    void save(bool useStore, const std::string& provider, const std::string& key,
              std::function<Status()> writeFile, std::function<void(const Status&)> done);

signals:
    // The reach or the keys read changed.
    void changed();

private:
    services::SecretStoreJob& newJob(services::SecretStoreJob::Action action,
                                     std::map<std::string, std::string> entries);
    void onLoaded();
    void onProbed();
    void setUnreachable(const Error& why);
    // Why keys not read yet cannot be used: still being read, or the store
    // could not be reached.
    QString notReadReason() const;
    void saveIntoStore(const std::string& provider, const std::string& key,
                       std::function<Status()> writeFile, std::function<void(const Status&)> done);
    void saveOutOfStore(std::function<Status()> writeFile, std::function<void(const Status&)> done);

    config::Config& cfg_;
    services::JobHost& jobs_;
    QString service_;
    Reach reach_ = Reach::Unknown;
    QString reason_;
    bool loading_ = false;
    std::set<std::string> unread_;  // providers whose stored keys are not known yet
    QPointer<services::SecretStoreJob> load_;
    QPointer<services::SecretStoreJob> probe_;
};

}  // namespace velnarod::gui
