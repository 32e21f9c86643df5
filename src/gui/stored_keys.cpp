/*
 * Moves API keys between the configuration and the system's secret store through background jobs,
 * and tracks which keys are not known yet. load() enters the configured providers in unread_;
 * onLoaded() and a save into the store take them out again, and until then refusal() gives a
 * reason against using the key. probe() merely learns whether the store answers, and yields to a
 * load(). save() chooses its route from the place wanted and the place in use, and reports through
 * done.
 */
#include "stored_keys.h"

#include "log.h"
#include "text.h"

namespace velnarod::gui {
namespace {

using Action = services::SecretStoreJob::Action;

// What never holds a key: asking for it only tells whether the store answers.
constexpr const char* kProbeAccount = "store-check";

// Providers with an empty key are listed too, so that load() asks the store for theirs.
std::map<std::string, std::string> accountsOf(const config::Config& cfg) {
    std::map<std::string, std::string> accounts;
    for (const auto& [provider, settings] : cfg.API.Providers) {
        accounts[provider] = settings.APIKey;
    }
    return accounts;
}

}  // namespace

StoredKeys::StoredKeys(config::Config& cfg, services::JobHost& jobs, QString service)
    : cfg_(cfg), jobs_(jobs),
      service_(service.isEmpty() ? QString::fromLatin1(services::kSecretService) : service) {}

StoredKeys::~StoredKeys() = default;

// The job is returned unstarted, so that the caller can connect to finished before calling
// start().
services::SecretStoreJob& StoredKeys::newJob(Action action,
                                             std::map<std::string, std::string> entries) {
    return jobs_.adopt(
        std::make_unique<services::SecretStoreJob>(action, std::move(entries), service_), this);
}

void StoredKeys::load() {
    // A second call during a read is ignored, because load_ and unread_ describe one read at a
    // time.
    if (!cfg_.KeysInSystemStore() || loading_) {
        return;
    }
    auto accounts = accountsOf(cfg_);
    for (const auto& entry : accounts) {
        unread_.insert(entry.first);
    }
    loading_ = true;
    reach_ = Reach::Checking;
    load_ = &newJob(Action::Read, std::move(accounts));
    connect(load_, &services::Job::finished, this, &StoredKeys::onLoaded);
    load_->start();
}

void StoredKeys::onLoaded() {
    // Cleared before changed() goes out, so that a receiver asking refusal() after a failure hears
    // that the store is unreachable, not that keys are loading. After a failure unread_ stays
    // filled and the keys stay refused.
    loading_ = false;
    if (const auto& failure = load_->failure()) {
        log::printf("The API keys could not be read: %v", failure->text());
        setUnreachable(*failure);
        return;
    }
    std::map<std::string, std::string> keys;
    // The erase runs before the key is tested, so a provider for which the store gave no key
    // counts as read as well.
    for (const auto& [provider, key] : load_->value()) {
        // A key saved while the store was read is newer than what it held.
        if (unread_.erase(provider) > 0 && key) {
            keys[provider] = *key;
        }
    }
    cfg_.SetStoredKeys(keys);
    reach_ = Reach::Reachable;
    emit changed();
}

void StoredKeys::probe() {
    // No code sets reach_ back to Unknown, so the store is probed at most once, and not at all
    // after a load() has started.
    if (reach_ != Reach::Unknown) {
        return;
    }
    reach_ = Reach::Checking;
    probe_ = &newJob(Action::Read, {{kProbeAccount, {}}});
    connect(probe_, &services::Job::finished, this, &StoredKeys::onProbed);
    probe_->start();
}

void StoredKeys::onProbed() {
    // If load() ended first, reach_ is already Reachable or Unreachable, and a late probe must not
    // overwrite it.
    if (loading_ || reach_ != Reach::Checking) {
        return;  // the keys' own read tells
    }
    if (const auto& failure = probe_->failure()) {
        setUnreachable(*failure);
        return;
    }
    reach_ = Reach::Reachable;
    emit changed();
}

void StoredKeys::setUnreachable(const Error& why) {
    reach_ = Reach::Unreachable;
    reason_ = services::SecretStoreJob::builtIn()
                  ? qTf("note.secretStoreUnreachable", why.root().message())
                  : qT("note.secretStoreNotBuiltIn");
    emit changed();
}

// An empty text does not promise a key: a provider whose key is known to be blank passes here too.
QString StoredKeys::refusal(const std::string& provider) const {
    if (!cfg_.KeysInSystemStore() || !unread_.contains(provider)) {
        return {};
    }
    return notReadReason();
}

QString StoredKeys::notReadReason() const {
    return loading_ ? qT("error.keysLoading") : qTf("error.keysUnreachable", fromQ(reason_));
}

void StoredKeys::save(bool useStore, const std::string& provider, const std::string& key,
                      std::function<Status()> writeFile, std::function<void(const Status&)> done) {
    if (useStore) {
        saveIntoStore(provider, key, std::move(writeFile), std::move(done));
    } else if (cfg_.KeysInSystemStore()) {
        saveOutOfStore(std::move(writeFile), std::move(done));
    } else {
        // With neither side in the store no job is needed, so done runs before save() returns; on
        // the job routes it runs later.
        done(writeFile());
    }
}

// Turning the store on puts every key there; later saves only the new one,
// so that keys not read yet are not overwritten.
void StoredKeys::saveIntoStore(const std::string& provider, const std::string& key,
                               std::function<Status()> writeFile,
                               std::function<void(const Status&)> done) {
    const bool wasOn = cfg_.KeysInSystemStore();
    std::map<std::string, std::string> entries;
    if (!wasOn) {
        // With keys A=1 and B=2 and a new B=3, turning the store on writes A=1 and B=3; with the
        // store already on, only B=3 is written.
        entries = accountsOf(cfg_);
    }
    entries[provider] = key;
    auto* job = &newJob(Action::Write, std::move(entries));
    // The values are captured by copy because the arguments are gone by the time the job finishes.
    connect(job, &services::Job::finished, this, [this, job, provider, wasOn, writeFile, done] {
        if (const auto& failure = job->failure()) {
            log::printf("The API key was not saved: %v", failure->text());
            done(fail(i18n::Tf("error.secretStoreSave", failure->root().message())));
            return;
        }
        // The new key is known now, so a read still running will skip this provider instead of
        // bringing back the older key.
        unread_.erase(provider);
        cfg_.API.KeyStore = config::kSystemKeyStore;
        const Status written = writeFile();
        if (!written && !wasOn) {
            cfg_.API.KeyStore.clear();  // the file still holds the keys
        }
        done(written);
    });
    job->start();
}

// The file holds the keys again before the store loses them.
void StoredKeys::saveOutOfStore(std::function<Status()> writeFile,
                                std::function<void(const Status&)> done) {
    // A key not read yet is missing from the configuration: the file would be written without it,
    // and the delete would then remove the stored one.
    if (!unread_.empty()) {
        done(fail(fromQ(notReadReason())));
        return;
    }
    cfg_.API.KeyStore.clear();
    if (const Status written = writeFile(); !written) {
        // The write failed before anything was deleted, so the store simply stays in use.
        cfg_.API.KeyStore = config::kSystemKeyStore;
        done(written);
        return;
    }
    auto* job = &newJob(Action::Delete, accountsOf(cfg_));
    connect(job, &services::Job::finished, this, [job, done] {
        if (const auto& failure = job->failure()) {
            // The keys are in the file; the store keeps copies, nothing is lost.
            log::printf("The API keys stay in the system's secret store too: %v", failure->text());
        }
        done({});
    });
    job->start();
}

}  // namespace velnarod::gui
