#pragma once

#include "ai/CredentialStore.h"

#include <QByteArray>
#include <QString>

namespace lumaro {

// API keys sealed with AES-256-GCM under a random 32-byte master key, one file per account in a
// private folder (0700, files 0600 from the moment they exist). The store keeps no state: every
// operation reads the master key from disk again.
class LocalEncryptedCredentialStore : public CredentialStore {
public:
    static constexpr const char* masterKeyFileName = "credentials.masterkey";

    explicit LocalEncryptedCredentialStore(QString rootDirectory = defaultRootDirectory());

    // The XDG data folder + "/Lumaro/Credentials"; never the shared temporary folder. Creates nothing.
    static QString defaultRootDirectory();

    QString rootDirectory() const { return m_root; }
    // "<root>/<sha256 hex of the account>.credential"
    QString credentialFilePath(const QString& account) const;

    // At start: removes the temporary files of writes that a killed run left in `folder` (a key or a
    // master key written but never renamed or linked into place), and makes the folder, the master key
    // and every credential file that others can read private again (a copy, a restore, a careless
    // chmod), also those this run never reads. Links are never followed; a file with a second link is
    // left as it is (the log says so). Only while no other process writes there.
    static void tidyFolder(const QString& folder);

    void saveSecret(const QString& secret, const QString& account) override;
    std::optional<QString> loadSecret(const QString& account) override;
    using CredentialStore::loadSecret;
    void deleteSecret(const QString& account) override;

private:
    void ensureRootDirectory() const;
    QByteArray loadOrCreateMasterKey() const;

    QString m_root;
};

} // namespace lumaro
