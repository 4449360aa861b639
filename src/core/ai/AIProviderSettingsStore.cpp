/*
 * Keeps the learner's AI provider records in step across memory, the key-value defaults and the
 * credential store. Every change follows one path: build a changed copy of m_providers, publish it
 * (providersChanged is emitted only when the list differs), run the language and default
 * normalisations, which publish again, then persist the encoded list. Loading decodes the stored
 * list, falls back to the first legacy suite holding a non-empty list, and otherwise publishes an
 * empty list. API keys go to the credential store under a per-provider account name and are cached
 * in m_apiKeyCache by that name, so repeated lookups skip the store.
 */
#include "ai/AIProviderSettingsStore.h"

#include "ai/AIHttpSession.h"
#include "ai/DashScopeSpeechProvider.h"
#include "ai/LocalEncryptedCredentialStore.h"
#include "ai/OpenAICompatibleProvider.h"
#include "ai/OpenAICompatibleSpeechProvider.h"
#include "support/Clock.h"
#include "support/Dates.h"
#include "support/DefaultsKey.h"
#include "support/Json.h"
#include "support/KeyValueStore.h"
#include "support/LumaroError.h"
#include "support/Text.h"
#include "support/Uuid.h"

#include <QJsonArray>

namespace lumaro {

namespace {

// One coding serves both decoding and encoding, so a list written here reads back with the same
// dates.
const RecordCoding kListCoding{DateCoding::ReferenceSeconds, nullptr};

// Returns the trimmed text, or the fallback when nothing is left; normalizedProvider uses it so
// blank fields take the purpose's defaults.
QString cleaned(const QString& text, const QString& fallback)
{
    const QString t = trimmed(text);
    return t.isEmpty() ? fallback : t;
}

// Yields nullopt for a missing value, a value that is not bytes, JSON that is not an array, or any
// element that fails to decode; a single bad record rejects the whole list instead of being
// dropped.
std::optional<QList<AIProviderConfig>> decodeList(const std::optional<QVariant>& value)
{
    if (!value || value->typeId() != QMetaType::QByteArray)
        return std::nullopt;
    try {
        const QJsonValue root = json::parse(value->toByteArray());
        if (!root.isArray())
            return std::nullopt;
        QList<AIProviderConfig> list;
        for (const QJsonValue& element : root.toArray())
            list.append(AIProviderConfig::fromJson(json::asObject(element, QLatin1StringView("provider")), kListCoding));
        return list;
    } catch (const DecodingError&) {
        return std::nullopt;
    }
}

// Rejects control characters and line or paragraph separators anywhere in the key, including a tab
// between other characters, since the key is sent in a request header.
bool hasControlCharacters(const QString& key)
{
    for (const QChar c : key) {
        if (c.category() == QChar::Other_Control || c.category() == QChar::Separator_Line
            || c.category() == QChar::Separator_Paragraph)
            return true;
    }
    return false;
}

// True only when defaults is a SettingsKeyValueStore whose file is the one a default-constructed
// store opens; any other store type gives false, which turns legacy migration off unless the
// options ask for it.
bool isStandardSuite(const KeyValueStore& defaults)
{
    const auto* settings = dynamic_cast<const SettingsKeyValueStore*>(&defaults);
    return settings && settings->fileName() == SettingsKeyValueStore().fileName();
}

} // namespace

QString InvalidAPIKeyError::description() const
{
    return QStringLiteral("The API key contains characters that can’t be used. Paste the key again.");
}

QStringList AIProviderSettingsStore::defaultLegacySuiteNames()
{
    // Searched in this order during migration; the first suite with a readable, non-empty list
    // wins.
    return {QStringLiteral("com.quellor.Lumaro"), QStringLiteral("com.local.Lumaro"), QStringLiteral("Lumaro")};
}

QString AIProviderSettingsStore::unreadableListKeyPrefix()
{
    // persistProviders appends an ISO date and, when that key is taken, a counter.
    return DefaultsKey::aiProviders + QStringLiteral(".unreadable-");
}

// The initialiser of m_migratesLegacyDefaults reads *m_defaults, which works because m_defaults is
// declared, and so initialised, first; loadProviders runs only after the clock, suite opener and
// credential store are set.
AIProviderSettingsStore::AIProviderSettingsStore(std::shared_ptr<KeyValueStore> defaults, Options options,
                                                 QObject* parent)
    : QObject(parent), m_defaults(std::move(defaults)),
      m_keychain(options.keychain ? std::move(options.keychain)
                                  : std::make_shared<LocalEncryptedCredentialStore>()),
      m_migratesLegacyDefaults(options.migratesLegacyDefaults.value_or(isStandardSuite(*m_defaults))),
      m_legacySuiteNames(options.legacyProviderDefaultsSuiteNames.value_or(defaultLegacySuiteNames())),
      m_openSuite(options.openSuite ? std::move(options.openSuite)
                                    : SuiteOpener([](const QString& name) -> std::unique_ptr<KeyValueStore> {
                                          return std::make_unique<SettingsKeyValueStore>(name);
                                      })),
      m_clock(options.clock ? options.clock : &Clock::system()),
      m_session(options.session ? options.session : &AIHttpSession::shared())
{
    loadProviders();
}

AIProviderSettingsStore::~AIProviderSettingsStore() = default;

QList<AIProviderConfig> AIProviderSettingsStore::providers(AIProviderPurpose purpose) const
{
    QList<AIProviderConfig> out;
    for (const auto& p : m_providers) {
        if (p.purpose == purpose)
            out.append(p);
    }
    return out;
}

// Returns the first record of the purpose flagged default, else the first record of that purpose,
// else nullopt.
std::optional<AIProviderConfig> AIProviderSettingsStore::defaultProvider(AIProviderPurpose purpose) const
{
    std::optional<AIProviderConfig> first;
    for (const auto& p : m_providers) {
        if (p.purpose != purpose)
            continue;
        if (p.isDefault)
            return p;
        if (!first)
            first = p;
    }
    return first;
}

bool AIProviderSettingsStore::canAddProvider(AIProviderPurpose purpose) const
{
    // Word-clip providers are unlimited; with five speech providers already stored, another speech
    // provider is refused.
    return purpose == AIProviderPurpose::wordClips || textToSpeechCount() < maxTextToSpeechProviders;
}

std::optional<AIProviderConfig> AIProviderSettingsStore::textToSpeechProvider(
    std::optional<TextToSpeechLanguage> language) const
{
    // Scans in list order; since normalisation gives each language to at most one speech provider,
    // the first match is the only one.
    if (language) {
        for (const auto& p : m_providers) {
            if (p.purpose == AIProviderPurpose::textToSpeech && p.ttsLanguages.contains(*language))
                return p;
        }
    }
    return defaultProvider(AIProviderPurpose::textToSpeech);
}

std::optional<AIProviderConfig> AIProviderSettingsStore::provider(const QUuid& id) const
{
    for (const auto& p : m_providers) {
        if (p.id == id)
            return p;
    }
    return std::nullopt;
}

// Passing an id leaves that record out, so an existing speech provider being edited does not count
// against the cap: with five speech providers, editing one counts four.
int AIProviderSettingsStore::textToSpeechCount(const std::optional<QUuid>& excluding) const
{
    int count = 0;
    for (const auto& p : m_providers) {
        if (p.purpose == AIProviderPurpose::textToSpeech && (!excluding || p.id != *excluding))
            ++count;
    }
    return count;
}

QString AIProviderSettingsStore::newAccountName() const
{
    return QStringLiteral("ai-provider-") + uuidText(QUuid::createUuid());
}

void AIProviderSettingsStore::publish(QList<AIProviderConfig> providers)
{
    // Comparing first keeps normalisation passes that change nothing from emitting
    // providersChanged again.
    if (providers == m_providers)
        return;
    m_providers = std::move(providers);
    Q_EMIT providersChanged();
}

AIProviderConfig AIProviderSettingsStore::normalizedProvider(AIProviderConfig p) const
{
    p.name = cleaned(p.name, defaultProviderName(p.purpose));
    p.baseURL = cleaned(p.baseURL, defaultBaseURL(p.purpose));
    p.model = cleaned(p.model, defaultModel(p.purpose));
    // Word-clip records carry no voice or languages; a speech record with a blank voice gets
    // "Cherry".
    if (p.purpose == AIProviderPurpose::wordClips) {
        p.voice = std::nullopt;
        p.ttsLanguages.clear();
    } else {
        p.voice = cleaned(p.voice.value_or(QString()), QStringLiteral("Cherry"));
        p.ttsLanguages = AIProviderConfig::normalizedTTSLanguages(p.ttsLanguages);
    }
    return p;
}

void AIProviderSettingsStore::normalizeTextToSpeechLanguageAssignments(const std::optional<QUuid>& preferredID)
{
    // Works on a copy and publishes once at the end; this first pass clears any languages held by
    // non-speech records.
    QList<AIProviderConfig> list = m_providers;
    for (auto& p : list) {
        p.ttsLanguages = p.purpose == AIProviderPurpose::textToSpeech
            ? AIProviderConfig::normalizedTTSLanguages(p.ttsLanguages)
            : QList<TextToSpeechLanguage>{};
    }
    // The preferred speech record, if any, is visited first, then the rest in list order, and each
    // language goes to the first visited record that lists it. Example: A holds languages x and y,
    // B holds y and z; with B preferred, B keeps y and z and A keeps x; with no preference A keeps
    // x and y and B keeps z.
    QList<qsizetype> order;
    qsizetype preferred = -1;
    if (preferredID) {
        for (qsizetype i = 0; i < list.size(); ++i) {
            // A preferred id that names a word-clip record gives no priority here.
            if (list[i].id == *preferredID && list[i].purpose == AIProviderPurpose::textToSpeech) {
                preferred = i;
                break;
            }
        }
    }
    if (preferred >= 0)
        order.append(preferred);
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (i != preferred)
            order.append(i);
    }
    QList<TextToSpeechLanguage> claimed;
    for (const qsizetype i : order) {
        AIProviderConfig& p = list[i];
        if (p.purpose != AIProviderPurpose::textToSpeech)
            continue;
        QList<TextToSpeechLanguage> kept;
        for (const auto language : p.ttsLanguages) {
            if (!claimed.contains(language)) {
                claimed.append(language);
                kept.append(language);
            }
        }
        p.ttsLanguages = AIProviderConfig::normalizedTTSLanguages(kept);
    }
    publish(std::move(list));
}

void AIProviderSettingsStore::normalizeDefaultProviders(const std::optional<QUuid>& preferredID)
{
    // An empty list has nothing to choose and publishes nothing.
    if (m_providers.isEmpty())
        return;
    QList<AIProviderConfig> list = m_providers;
    const AIProviderConfig* preferred = nullptr;
    if (preferredID) {
        for (const auto& p : list) {
            if (p.id == *preferredID) {
                preferred = &p;
                break;
            }
        }
    }
    // For each purpose with records, exactly one record ends up flagged: the preferred record if
    // it has this purpose, else the first already flagged, else the first of the purpose. A
    // preferred record of the other purpose leaves this purpose to its stored flags.
    for (const auto purpose : {AIProviderPurpose::wordClips, AIProviderPurpose::textToSpeech}) {
        std::optional<QUuid> first;
        std::optional<QUuid> firstFlagged;
        for (const auto& p : list) {
            if (p.purpose != purpose)
                continue;
            if (!first)
                first = p.id;
            if (!firstFlagged && p.isDefault)
                firstFlagged = p.id;
        }
        if (!first)
            continue;
        const QUuid chosen = preferred && preferred->purpose == purpose ? preferred->id
            : firstFlagged                                             ? *firstFlagged
                                                                       : *first;
        // `preferred` points into `list`; read it before flags change below.
        for (auto& p : list) {
            if (p.purpose == purpose)
                p.isDefault = p.id == chosen;
        }
    }
    publish(std::move(list));
}

void AIProviderSettingsStore::persistProviders()
{
    // The list is encoded before anything is written, so an encoding failure leaves the defaults
    // untouched.
    QByteArray encoded;
    try {
        QJsonArray array;
        for (const auto& p : m_providers)
            array.append(p.toJson(kListCoding));
        encoded = json::encodeCompact(array);
    } catch (const std::exception&) {
        return; // the stored value stays as it was
    }
    // A stored list this version cannot read is kept aside, never overwritten unseen.
    const auto current = m_defaults->value(DefaultsKey::aiProviders);
    // Example: if the side key for the current instant is taken, the value goes under that key
    // with -2 appended, then -3, and so on, so earlier copies are never replaced.
    if (current && !decodeList(current)) {
        QString sideKey = unreadableListKeyPrefix() + isoDateText(m_clock->now());
        for (int n = 2; m_defaults->contains(sideKey); ++n)
            sideKey = unreadableListKeyPrefix() + isoDateText(m_clock->now()) + u'-' + QString::number(n);
        m_defaults->setValue(sideKey, *current);
    }
    m_defaults->setValue(DefaultsKey::aiProviders, encoded);
}

void AIProviderSettingsStore::loadProviders()
{
    // Missing or unreadable alike: the legacy list, if any, or none.
    const auto decoded = decodeList(m_defaults->value(DefaultsKey::aiProviders));
    // Legacy suites are consulted only when the current key gives no list; a readable empty list
    // stays empty.
    if (!decoded) {
        if (!loadMigratedLegacyProviders())
            publish({});
        return;
    }
    adoptStoredProviders(*decoded);
}

void AIProviderSettingsStore::adoptStoredProviders(const QList<AIProviderConfig>& stored)
{
    // Languages are assigned with no preferred record here, so list order decides conflicts; the
    // flagged id covers one purpose, and the other purpose falls back to its own flags.
    QList<AIProviderConfig> list;
    std::optional<QUuid> flagged;
    for (const auto& p : stored) {
        list.append(normalizedProvider(p));
        if (!flagged && p.isDefault)
            flagged = p.id;
    }
    publish(std::move(list));
    normalizeTextToSpeechLanguageAssignments(std::nullopt);
    normalizeDefaultProviders(flagged);
}

bool AIProviderSettingsStore::loadMigratedLegacyProviders()
{
    // Off unless the options or isStandardSuite turned it on.
    if (!m_migratesLegacyDefaults)
        return false;
    for (const QString& name : m_legacySuiteNames) {
        // Each suite is opened only for this read and released when the pointer leaves scope.
        const std::unique_ptr<KeyValueStore> suite = m_openSuite(name);
        if (!suite)
            continue;
        const auto decoded = decodeList(suite->value(DefaultsKey::aiProviders));
        // A suite without a readable, non-empty list is skipped and the search goes on.
        if (!decoded || decoded->isEmpty())
            continue;
        adoptStoredProviders(*decoded);
        // Writing the adopted list into the current defaults means the next load reads it from
        // there and does not migrate again.
        persistProviders();
        return true;
    }
    return false;
}

void AIProviderSettingsStore::reloadProvidersFromDefaults()
{
    loadProviders();
}

QString AIProviderSettingsStore::apiKey(const AIProviderConfig& provider, bool allowsKeychainInteraction)
{
    Q_UNUSED(allowsKeychainInteraction);
    // Records under an older credential version are refused before any lookup, with
    // KeychainCredentialError::interactionNotAllowed.
    if (provider.credentialStorageVersion < AIProviderConfig::currentCredentialStorageVersion)
        throw KeychainCredentialError::interactionNotAllowed();
    const auto cached = m_apiKeyCache.constFind(provider.apiKeyKeychainID);
    // A blank cached entry counts as a miss and the store is asked again.
    if (cached != m_apiKeyCache.constEnd() && !trimmed(*cached).isEmpty())
        return *cached;
    // A missing and a whitespace-only secret both become missingAIProviderAPIKey; only a usable
    // key is cached.
    const auto loaded = m_keychain->loadSecret(provider.apiKeyKeychainID, false);
    if (!loaded || trimmed(*loaded).isEmpty())
        throw LumaroError(LumaroError::Kind::missingAIProviderAPIKey);
    m_apiKeyCache.insert(provider.apiKeyKeychainID, *loaded);
    return *loaded;
}

QUuid AIProviderSettingsStore::addProvider(const QString& name, const QString& baseURL, const QString& model,
                                           AIProviderPurpose purpose, const std::optional<QString>& voice,
                                           const QList<TextToSpeechLanguage>& ttsLanguages, const QString& apiKey,
                                           bool isDefault)
{
    // The cap is checked before the key or the store is touched, so a refused add changes nothing.
    if (purpose == AIProviderPurpose::textToSpeech && textToSpeechCount() >= maxTextToSpeechProviders)
        throw LumaroError(LumaroError::Kind::tooManyAITTSProviders);
    const QString key = trimmed(apiKey);
    if (hasControlCharacters(key))
        throw InvalidAPIKeyError();
    // The first provider of a purpose becomes its default even when not asked to.
    const bool makeDefault = isDefault || providers(purpose).isEmpty();
    const QDateTime now = m_clock->now();
    const AIProviderConfig record = normalizedProvider(AIProviderConfig(
        QUuid::createUuid(), name, baseURL, model, purpose, voice,
        purpose == AIProviderPurpose::textToSpeech ? ttsLanguages : QList<TextToSpeechLanguage>{}, newAccountName(),
        AIProviderConfig::currentCredentialStorageVersion, makeDefault, now, now));

    // The secret is saved before the list changes, so a credential-store failure leaves the list
    // and the defaults as they were.
    m_keychain->saveSecret(key, record.apiKeyKeychainID);
    m_apiKeyCache.insert(record.apiKeyKeychainID, key);

    QList<AIProviderConfig> list = m_providers;
    list.append(record);
    publish(std::move(list));
    // Passing the new id gives its languages priority: any language it lists is taken from the
    // speech providers that held it.
    normalizeTextToSpeechLanguageAssignments(record.id);
    // The new record is preferred for its purpose's default whenever it was created flagged,
    // including as the purpose's first provider; otherwise the existing flags decide.
    normalizeDefaultProviders(record.isDefault ? std::optional(record.id) : std::nullopt);
    persistProviders();
    return record.id;
}

void AIProviderSettingsStore::updateProvider(const AIProviderConfig& edited, const std::optional<QString>& apiKey)
{
    qsizetype index = -1;
    for (qsizetype i = 0; i < m_providers.size(); ++i) {
        if (m_providers[i].id == edited.id) {
            index = i;
            break;
        }
    }
    if (index < 0)
        return;
    // Counted without the edited record, so a word-clip record turned into speech while five
    // speech providers exist is refused.
    if (edited.purpose == AIProviderPurpose::textToSpeech && textToSpeechCount(edited.id) >= maxTextToSpeechProviders)
        throw LumaroError(LumaroError::Kind::tooManyAITTSProviders);

    const AIProviderConfig stored = m_providers.at(index);
    AIProviderConfig updated = normalizedProvider(edited);
    // Account name, credential version and creation date always come from the stored record,
    // whatever the edited copy carries.
    updated.apiKeyKeychainID = stored.apiKeyKeychainID;
    updated.credentialStorageVersion = stored.credentialStorageVersion;
    updated.createdAt = stored.createdAt;
    updated.updatedAt = m_clock->now();

    const QString key = apiKey ? trimmed(*apiKey) : QString();
    if (!key.isEmpty()) {
        if (hasControlCharacters(key))
            throw InvalidAPIKeyError();
        // A new key reuses the stored account only for records whose credentialStorageVersion is
        // above 2; others get a fresh account name.
        QString account = stored.credentialStorageVersion > 2 ? stored.apiKeyKeychainID : newAccountName();
        try {
            m_keychain->saveSecret(key, account);
        } catch (const KeychainCredentialError& e) {
            if (e.kind() != KeychainCredentialError::Kind::interactionNotAllowed)
                throw;
            account = newAccountName();
            m_keychain->saveSecret(key, account);
        }
        updated.apiKeyKeychainID = account;
        updated.credentialStorageVersion = AIProviderConfig::currentCredentialStorageVersion;
        // The cached key of a replaced account is dropped so apiKey cannot return it under the old
        // name.
        if (account != stored.apiKeyKeychainID)
            m_apiKeyCache.remove(stored.apiKeyKeychainID);
        m_apiKeyCache.insert(account, key);
    }

    QList<AIProviderConfig> list = m_providers;
    list[index] = updated;
    publish(std::move(list));
    // As in addProvider, the edited record wins every language it lists.
    normalizeTextToSpeechLanguageAssignments(updated.id);
    normalizeDefaultProviders(updated.isDefault ? std::optional(updated.id) : std::nullopt);
    persistProviders();
}

void AIProviderSettingsStore::deleteProvider(const QUuid& id)
{
    qsizetype index = -1;
    for (qsizetype i = 0; i < m_providers.size(); ++i) {
        if (m_providers[i].id == id) {
            index = i;
            break;
        }
    }
    if (index < 0)
        return;
    const AIProviderConfig removed = m_providers.at(index);
    QList<AIProviderConfig> list = m_providers;
    list.removeAt(index);
    publish(std::move(list));
    // The learner's default of the purpose stays; only a deleted default passes to the first
    // remaining provider.
    normalizeDefaultProviders(std::nullopt);
    persistProviders();
    m_apiKeyCache.remove(removed.apiKeyKeychainID);
    // Only accounts of records at the current credential version are deleted from the store; older
    // ones are left in place.
    if (removed.credentialStorageVersion >= AIProviderConfig::currentCredentialStorageVersion)
        m_keychain->deleteSecret(removed.apiKeyKeychainID);
}

void AIProviderSettingsStore::setDefaultProvider(const QUuid& id)
{
    // An id that matches no record leaves each purpose to its existing flags; the list is written
    // regardless.
    normalizeDefaultProviders(id);
    persistProviders();
}

void AIProviderSettingsStore::setDefaultProvider(const QUuid& id, AIProviderPurpose purpose)
{
    const auto p = provider(id);
    // Unknown ids and ids of the other purpose are ignored, and nothing is written.
    if (!p || p->purpose != purpose)
        return;
    normalizeDefaultProviders(id);
    persistProviders();
}

QCoro::Task<void> AIProviderSettingsStore::testConnection(AIProviderConfig provider, CancellationToken cancellation)
{
    // The key is read before any request, so a missing or refused key fails the task without
    // contacting the service.
    const QString key = apiKey(provider, false);
    AIHttpSession& session = *m_session;
    if (provider.purpose == AIProviderPurpose::textToSpeech) {
        std::unique_ptr<AITextToSpeechProvider> client;
        // Speech clients are picked as AITextToSpeechProviderResolver picks them; word-clip
        // providers use OpenAICompatibleProvider.
        if (DashScopeSpeechProvider::canHandle(provider))
            client = std::make_unique<DashScopeSpeechProvider>(provider, key, session);
        else
            client = std::make_unique<OpenAICompatibleSpeechProvider>(provider, key, session);
        // The client is a local of the coroutine, so it stays alive until its own task has
        // finished.
        co_await client->testConnection(cancellation);
    } else {
        OpenAICompatibleProvider client(provider, key, session);
        co_await client.testConnection(cancellation);
    }
}

} // namespace lumaro
