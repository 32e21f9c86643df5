#pragma once

#include "job.h"

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QPointer>
#include <QString>

namespace QKeychain {
class Job;
}

namespace velnarod::services {

// What the store holds for each account asked: its secret, or nothing.
using StoredSecrets = std::map<std::string, std::optional<std::string>>;

// The store's service name of the program's keys; an account per provider.
inline constexpr const char* kSecretService = "Velnarod";

// Reads, writes or deletes secrets in the system's secret store (Credential
// Manager on Windows, the Secret Service on Linux) through QtKeychain, one
// account after another. The store answers asynchronously, so no frame waits
// for it. A read ends with every account asked (nothing for one the store
// does not hold); a write or delete with nothing. Deleting what is not there
// succeeds. Errors name the account and the store's reason, never a secret.
class SecretStoreJob : public JobOf<StoredSecrets> {
    Q_OBJECT

public:
    enum class Action { Read, Write, Delete };

    // A read or delete uses only the accounts of `entries`.
    SecretStoreJob(Action action, std::map<std::string, std::string> entries,
                   QString service = QString::fromLatin1(kSecretService),
                   QObject* parent = nullptr);
    ~SecretStoreJob() override;

    // Whether this build has a secret store at all (QtKeychain built in).
    static bool builtIn();

protected:
    void begin() override;
    void abort() override;

private:
    void next();
    void onAnswer(QKeychain::Job* answer);

    Action action_;
    std::vector<std::pair<std::string, std::string>> entries_;
    QString service_;
    std::size_t at_ = 0;
    StoredSecrets found_;
    QPointer<QObject> pending_;  // the store's job that runs
};

}  // namespace velnarod::services
