#pragma once

#include "support/Error.h"

#include <QString>
#include <optional>

namespace lumaro {

// Where API keys live, one secret per account name. Every operation is synchronous and throws
// `KeychainCredentialError` or `CredentialFileError`.
class CredentialStore {
public:
    virtual ~CredentialStore() = default;
    // Stores or replaces the secret of the account.
    virtual void saveSecret(const QString& secret, const QString& account) = 0;
    // The stored secret; nothing when the account has none.
    virtual std::optional<QString> loadSecret(const QString& account) = 0;
    // The flag asks whether the store may ask the user to authenticate; our stores never do.
    virtual std::optional<QString> loadSecret(const QString& account, bool allowsInteraction)
    {
        Q_UNUSED(allowsInteraction);
        return loadSecret(account);
    }
    // A missing secret is no error.
    virtual void deleteSecret(const QString& account) = 0;
};

class KeychainCredentialError : public Error {
public:
    enum class Kind { unexpectedStatus, interactionNotAllowed, invalidData };

    static KeychainCredentialError unexpectedStatus(qint32 status) { return {Kind::unexpectedStatus, status}; }
    static KeychainCredentialError interactionNotAllowed() { return {Kind::interactionNotAllowed, 0}; }
    static KeychainCredentialError invalidData() { return {Kind::invalidData, 0}; }

    Kind kind() const { return m_kind; }
    qint32 status() const { return m_status; }
    QString description() const override;

    bool operator==(const KeychainCredentialError& other) const
    {
        return m_kind == other.m_kind && m_status == other.m_status;
    }

private:
    KeychainCredentialError(Kind kind, qint32 status) : m_kind(kind), m_status(status) {}
    Kind m_kind;
    qint32 m_status;
};

// A file operation of the credential store failed (the folder, the master key or a credential file).
class CredentialFileError : public Error {
public:
    CredentialFileError(QString message, int errnoValue) : m_message(std::move(message)), m_errno(errnoValue) {}
    QString description() const override { return m_message; }
    int errnoValue() const { return m_errno; }

private:
    QString m_message;
    int m_errno;
};

} // namespace lumaro
