#pragma once

#include "ai/CredentialStore.h"

#include <QString>

namespace lumaro {

// API keys as password items of the desktop's keyring (the Secret Service: GNOME Keyring, KWallet),
// one item per account in the default collection. The application keeps its keys in
// LocalEncryptedCredentialStore and never builds this one; it is here for callers that want the
// keyring. Nothing is held between calls, and no call ever asks the learner to unlock anything: a
// locked keyring fails with interactionNotAllowed instead of showing a prompt.
// Any program of the learner's session can read an item while its collection is unlocked.
class KeychainCredentialStore : public CredentialStore {
public:
    static constexpr const char* defaultService = "com.lumaro.ai-providers.v2";

    // What unexpectedStatus carries here: the Secret Service answers that have no row of their own.
    enum Status : qint32 {
        noSecretService = 1, // no session bus, or nothing on it owns the Secret Service
        accessDenied = 2, // the bus or the service refused this program
        secretServiceFailed = 3, // any other fault of the service
    };

    // `service` names the item schema; the account is its one attribute.
    explicit KeychainCredentialStore(QString service = QString::fromLatin1(defaultService));

    QString service() const { return m_service; }

    void saveSecret(const QString& secret, const QString& account) override;
    std::optional<QString> loadSecret(const QString& account) override;
    using CredentialStore::loadSecret;
    void deleteSecret(const QString& account) override;

private:
    QString m_service;
};

} // namespace lumaro
