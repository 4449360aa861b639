#pragma once

#include "model/AIProviderConfig.h"
#include "support/CancellationToken.h"
#include "support/Error.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace lumaro {

class AIHttpSession;
class Clock;
class CredentialStore;
class KeyValueStore;

// An API key that cannot be sent in a request header.
class InvalidAPIKeyError : public Error {
public:
    QString description() const override;
};

struct AIProviderSettingsOptions {
    // Missing: a LocalEncryptedCredentialStore at its default folder.
    std::shared_ptr<CredentialStore> keychain;
    // Missing: true exactly when `defaults` is the application's standard suite.
    std::optional<bool> migratesLegacyDefaults;
    std::optional<QStringList> legacyProviderDefaultsSuiteNames;
    // Opens an older suite by name (nullptr: cannot be opened). Missing: SettingsKeyValueStore suites.
    std::function<std::unique_ptr<KeyValueStore>(const QString& name)> openSuite;
    const Clock* clock = nullptr;      // missing: the system clock
    AIHttpSession* session = nullptr;  // missing: AIHttpSession::shared()
};

// The learner's AI providers: the list of records in user defaults ("defaults.aiProviders",
// compact JSON bytes, dates as seconds since 2001, upper-case UUIDs) and each provider's API key
// in the credential store. After loading and after every change: every record is normalised,
// each purpose with providers has exactly one default, and each speech language belongs to at
// most one speech provider. GUI thread only.
class AIProviderSettingsStore : public QObject {
    Q_OBJECT
public:
    static constexpr int maxTextToSpeechProviders = 5;
    // "com.quellor.Lumaro", "com.local.Lumaro", "Lumaro".
    static QStringList defaultLegacySuiteNames();
    // Opens an older user-defaults suite by name; nullptr when it cannot be opened.
    using SuiteOpener = std::function<std::unique_ptr<KeyValueStore>(const QString& name)>;

    using Options = AIProviderSettingsOptions;

    // Loads the providers before returning.
    explicit AIProviderSettingsStore(std::shared_ptr<KeyValueStore> defaults, Options options = {},
                                     QObject* parent = nullptr);
    ~AIProviderSettingsStore() override;

    const QList<AIProviderConfig>& providers() const { return m_providers; }
    QList<AIProviderConfig> providers(AIProviderPurpose purpose) const;
    std::optional<AIProviderConfig> defaultProvider(AIProviderPurpose purpose) const;
    std::optional<AIProviderConfig> defaultWordClipProvider() const { return defaultProvider(AIProviderPurpose::wordClips); }
    std::optional<AIProviderConfig> defaultTextToSpeechProvider() const
    {
        return defaultProvider(AIProviderPurpose::textToSpeech);
    }
    std::optional<AIProviderConfig> defaultProvider() const { return defaultWordClipProvider(); }
    bool canAddProvider(AIProviderPurpose purpose) const;
    // The first speech provider holding the language; else the default speech provider.
    std::optional<AIProviderConfig> textToSpeechProvider(std::optional<TextToSpeechLanguage> language) const;
    std::optional<AIProviderConfig> provider(const QUuid& id) const;

    // Throws KeychainCredentialError, LumaroError::missingAIProviderAPIKey or the credential
    // store's file errors. The flag has no effect: the credential store never asks the user.
    QString apiKey(const AIProviderConfig& provider, bool allowsKeychainInteraction = false);

    void reloadProvidersFromDefaults();
    // The key is trimmed; keys with control characters are refused (InvalidAPIKeyError).
    // Throws LumaroError::tooManyAITTSProviders or the credential store's error; nothing changes then.
    QUuid addProvider(const QString& name, const QString& baseURL, const QString& model, AIProviderPurpose purpose,
                      const std::optional<QString>& voice, const QList<TextToSpeechLanguage>& ttsLanguages,
                      const QString& apiKey, bool isDefault);
    // A missing or blank key keeps the stored one. Unknown ids are ignored.
    void updateProvider(const AIProviderConfig& edited, const std::optional<QString>& apiKey = std::nullopt);
    // Removes the record, stores the list and drops the cached key, then deletes the secret; a
    // failure of that last step is thrown, and the provider stays deleted.
    void deleteProvider(const QUuid& id);
    void setDefaultProvider(const QUuid& id);
    void setDefaultProvider(const QUuid& id, AIProviderPurpose purpose);

    // Sends the provider's minimal request with its stored key; any failure is thrown unchanged.
    QCoro::Task<void> testConnection(AIProviderConfig provider, CancellationToken cancellation = {});

    // The side key under which an unreadable stored list is kept before it is overwritten.
    static QString unreadableListKeyPrefix();

Q_SIGNALS:
    void providersChanged();

private:
    void loadProviders();
    bool loadMigratedLegacyProviders();
    // Publishes a decoded list, normalized; the first provider flagged default stays the default.
    void adoptStoredProviders(const QList<AIProviderConfig>& stored);
    AIProviderConfig normalizedProvider(AIProviderConfig provider) const;
    void normalizeTextToSpeechLanguageAssignments(const std::optional<QUuid>& preferredID);
    void normalizeDefaultProviders(const std::optional<QUuid>& preferredID);
    void persistProviders();
    void publish(QList<AIProviderConfig> providers);
    int textToSpeechCount(const std::optional<QUuid>& excluding = std::nullopt) const;
    QString newAccountName() const;

    std::shared_ptr<KeyValueStore> m_defaults;
    std::shared_ptr<CredentialStore> m_keychain;
    bool m_migratesLegacyDefaults;
    QStringList m_legacySuiteNames;
    SuiteOpener m_openSuite;
    const Clock* m_clock;
    AIHttpSession* m_session;
    QList<AIProviderConfig> m_providers;
    QHash<QString, QString> m_apiKeyCache;
};

} // namespace lumaro
