/*
 * Tests the provider settings store: how it adds, edits, deletes and picks default providers, how
 * it loads, normalises and migrates the stored JSON list, and how it keeps API keys in a
 * credential store. Each test slot builds a store with makeStore over an in-memory defaults store,
 * a counting wrapper around the real encrypted credential store and a manual clock, all of which
 * init resets. The test then checks the store's answers alongside the raw bytes under the
 * providers key and the credential call counts. The connection test also sends real HTTP requests
 * to a loopback server through the store.
 */
#include "ai/AIHttpSession.h"
#include "ai/AIProviderSettingsStore.h"
#include "ai/LocalEncryptedCredentialStore.h"
#include "support/Clock.h"
#include "support/DefaultsKey.h"
#include "support/Json.h"
#include "support/KeyValueStore.h"
#include "support/LumaroError.h"

#include "support/AwaitTask.h"
#include "support/LoopbackHttpServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace lumaro;
using namespace lumaro::test;

namespace {

using Purpose = AIProviderPurpose;
using Lang = TextToSpeechLanguage;

// The real encrypted store, counting calls and failing on request.
class RecordingCredentialStore : public CredentialStore {
public:
    // Wraps the real encrypted store under the given root so tests can read secrets back through
    // inner while counting each call the settings store makes.
    explicit RecordingCredentialStore(const QString& root) : inner(root) {}
    LocalEncryptedCredentialStore inner;
    int saves = 0;
    int loads = 0;
    int deletes = 0;
    // Each save takes the first entry. An engaged entry is thrown before the inner save, and a
    // nullopt entry lets that save go through. Once the list is empty, saves succeed.
    QList<std::optional<KeychainCredentialError>> saveFailures; // consumed one per save
    // While set, every delete throws before reaching the inner store, so the secret stays readable
    // through inner.
    std::optional<KeychainCredentialError> deleteFailure;

    void saveSecret(const QString& secret, const QString& account) override
    {
        ++saves;
        if (!saveFailures.isEmpty()) {
            if (const auto failure = saveFailures.takeFirst())
                throw *failure;
        }
        inner.saveSecret(secret, account);
    }
    std::optional<QString> loadSecret(const QString& account) override
    {
        ++loads;
        return inner.loadSecret(account);
    }
    using CredentialStore::loadSecret;
    void deleteSecret(const QString& account) override
    {
        ++deletes;
        if (deleteFailure)
            throw *deleteFailure;
        inner.deleteSecret(account);
    }
};

// Builds one record in the stored JSON shape, with a fresh uppercase id and a fresh uppercase
// account under the ai-provider- prefix. Version defaults to 3, the current credential version.
// Dates are plain seconds numbers, the form the stored-form test checks.
QJsonObject record(const QString& name, Purpose purpose, bool isDefault, QList<Lang> languages = {},
                   qint64 version = 3)
{
    QJsonArray langs;
    for (const auto l : languages)
        langs.append(rawValue(l));
    return QJsonObject{{"id", QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()},
                       {"name", name},
                       {"baseURL", "https://example.com"},
                       {"model", "m"},
                       {"purpose", rawValue(purpose)},
                       {"ttsLanguages", langs},
                       {"apiKeyKeychainID", QString("ai-provider-" + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper())},
                       {"credentialStorageVersion", version},
                       {"isDefault", isDefault},
                       {"createdAt", 700000000.5},
                       {"updatedAt", 700000001.0}};
}

// Compact bytes match the single-line form the store itself writes, so tests can compare stored
// bytes exactly.
QByteArray listBytes(const QJsonArray& records)
{
    return QJsonDocument(records).toJson(QJsonDocument::Compact);
}

// Returns a copy of the exception of type E that f throws. It returns nullopt when f throws
// nothing, and also when f throws any other type, because that is swallowed. A wrong error type
// therefore fails a QVERIFY just as no error does.
template <typename E, typename F>
std::optional<E> thrown(F&& f)
{
    try {
        f();
    } catch (const E& e) {
        return e;
    } catch (...) {
    }
    return std::nullopt;
}

} // namespace

class TestProviderSettingsStore : public QObject {
    Q_OBJECT

    QTemporaryDir m_tmp;
    // Replaced in init for each test, so stored lists never carry over between slots.
    std::shared_ptr<MemoryKeyValueStore> m_defaults;
    std::shared_ptr<RecordingCredentialStore> m_keychain;
    // Legacy suites that openSuite can hand out, keyed by suite name; tests fill this before
    // calling makeStore with migration on.
    QHash<QString, std::shared_ptr<MemoryKeyValueStore>> m_suites;
    // Records each suite name the store asks for, in order, so tests can check whether migration
    // ran and which suites it tried.
    QStringList m_openedSuites;
    ManualClock m_clock;

    // Passing nullopt for migrate leaves the choice to the store's own default, which for these
    // in-memory defaults means no migration.
    std::unique_ptr<AIProviderSettingsStore> makeStore(std::optional<bool> migrate = false,
                                                       AIHttpSession* session = nullptr)
    {
        AIProviderSettingsOptions options;
        options.keychain = m_keychain;
        options.migratesLegacyDefaults = migrate;
        options.clock = &m_clock;
        options.session = session;
        // An unknown name yields nullptr. A known one yields a fresh store holding only the
        // providers key, so the store reads the legacy list from a copy and the suite's own bytes
        // can be compared afterwards.
        options.openSuite = [this](const QString& name) -> std::unique_ptr<KeyValueStore> {
            m_openedSuites << name;
            const auto suite = m_suites.value(name);
            if (!suite)
                return nullptr;
            auto copy = std::make_unique<MemoryKeyValueStore>();
            if (const auto v = suite->value(DefaultsKey::aiProviders))
                copy->setValue(DefaultsKey::aiProviders, *v);
            return copy;
        };
        return std::make_unique<AIProviderSettingsStore>(m_defaults, options);
    }
    QUuid addSpeech(AIProviderSettingsStore& store, QList<Lang> languages = {}, bool isDefault = false)
    {
        return store.addProvider(QStringLiteral("TTS"), QStringLiteral("https://tts.example"), QStringLiteral("tts-1"),
                                 Purpose::textToSpeech, QStringLiteral("alloy"), languages, QStringLiteral("key"),
                                 isDefault);
    }
    QUuid addWords(AIProviderSettingsStore& store, bool isDefault = false, const QString& key = QStringLiteral("key"))
    {
        return store.addProvider(QStringLiteral("Words"), QStringLiteral("https://words.example"),
                                 QStringLiteral("gpt"), Purpose::wordClips, std::nullopt, {}, key, isDefault);
    }
    // Returns empty bytes when nothing has been written yet, so equality checks also cover the
    // never-written case.
    QByteArray storedBytes() const
    {
        return m_defaults->bytes(DefaultsKey::aiProviders).value_or(QByteArray());
    }
    // Returns the default flags in the store's order for one purpose. For example {false, true}
    // means the second provider of that purpose holds the default.
    QList<bool> flags(const AIProviderSettingsStore& store, Purpose purpose) const
    {
        QList<bool> out;
        for (const auto& p : store.providers(purpose))
            out << p.isDefault;
        return out;
    }

private Q_SLOTS:
    // Runs before every test slot.
    void init()
    {
        m_defaults = std::make_shared<MemoryKeyValueStore>();
        // Removes credential files from earlier slots so a new keychain starts empty under the
        // same path.
        QDir(m_tmp.path()).removeRecursively();
        m_keychain = std::make_shared<RecordingCredentialStore>(m_tmp.path() + QStringLiteral("/Credentials"));
        m_suites.clear();
        m_openedSuites.clear();
        // The fixed time becomes createdAt for new records and the suffix of the side key in
        // unreadableListIsKeptAside.
        m_clock.set(QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC));
    }

    void addingAProviderStoresRecordAndKey()
    {
        auto store = makeStore();
        QSignalSpy changed(store.get(), &AIProviderSettingsStore::providersChanged);
        // Blank name, URL, model and voice fall back to the purpose's defaults. The false default
        // flag is overridden because this is the first speech provider.
        const QUuid id = store->addProvider(QStringLiteral("  "), QStringLiteral(" \n"), QStringLiteral(" "),
                                            Purpose::textToSpeech, QStringLiteral(" "), {Lang::japanese, Lang::english},
                                            QStringLiteral("  sk-key \n"), false);
        QVERIFY(changed.count() >= 1);
        const auto p = *store->provider(id);
        QCOMPARE(p.name, QStringLiteral("Alibaba Bailian TTS"));
        QCOMPARE(p.baseURL, defaultBaseURL(Purpose::textToSpeech));
        QCOMPARE(p.model, QStringLiteral("qwen3-tts-flash"));
        QCOMPARE(p.voice, std::optional<QString>(QStringLiteral("Cherry")));
        // Languages come back sorted, English before Japanese, whatever order they were passed in.
        QCOMPARE(p.ttsLanguages, QList<Lang>({Lang::english, Lang::japanese}));
        QVERIFY(p.isDefault);
        QCOMPARE(p.credentialStorageVersion, qint64(3));
        QCOMPARE(p.createdAt, m_clock.now());
        QVERIFY(p.apiKeyKeychainID.startsWith(QStringLiteral("ai-provider-")));
        // Upper-casing the whole account and then restoring the lowercase prefix leaves it
        // unchanged, so everything after the prefix is already uppercase.
        QCOMPARE(p.apiKeyKeychainID, p.apiKeyKeychainID.toUpper().replace(QStringLiteral("AI-PROVIDER-"), QStringLiteral("ai-provider-")));
        // The account is a separate UUID, not derived from the provider id.
        QVERIFY(!p.apiKeyKeychainID.contains(id.toString(QUuid::WithoutBraces), Qt::CaseInsensitive));
        // The key is trimmed, saved in the credential store and never in user defaults.
        QCOMPARE(m_keychain->inner.loadSecret(p.apiKeyKeychainID), std::optional<QString>(QStringLiteral("sk-key")));
        QVERIFY(!storedBytes().contains("sk-key"));
        QCOMPARE(store->apiKey(p), QStringLiteral("sk-key"));
        // apiKey answers from the value cached at save time, so no load reaches the credential
        // store.
        QCOMPARE(m_keychain->loads, 0); // served from the cache
    }

    void storedFormIsCompactJsonWithReferenceDates()
    {
        const QString ini = m_tmp.path() + QStringLiteral("/defaults.ini");
        // A file-backed store, so the test reads exactly what reached disk and can then reopen it.
        std::shared_ptr<KeyValueStore> settings = SettingsKeyValueStore::atPath(ini);
        AIProviderSettingsOptions options;
        options.keychain = m_keychain;
        options.clock = &m_clock;
        // Puts the clock just past the reference date, so createdAt must be stored as 1.5 seconds
        // from it and not as Unix seconds.
        m_clock.set(QDateTime::fromMSecsSinceEpoch(978307200000 + 1500, Qt::UTC)); // 1.5 s after 2001
        QList<AIProviderConfig> before;
        {
            // Scoped so the first store is destroyed before the file is read back and reopened.
            AIProviderSettingsStore store(settings, options);
            addWords(store);
            addSpeech(store, {Lang::chinese});
            before = store.providers();
        }
        const QByteArray bytes = *settings->bytes(DefaultsKey::aiProviders);
        QVERIFY(!bytes.contains('\n'));
        const QJsonArray array = QJsonDocument::fromJson(bytes).array();
        QCOMPARE(array.size(), 2);
        // The words provider was added first, so it comes first; it has no voice key and an empty
        // language array.
        const QJsonObject first = array.at(0).toObject();
        QCOMPARE(first.value("createdAt").toDouble(), 1.5);
        QCOMPARE(first.value("id").toString(), first.value("id").toString().toUpper());
        QVERIFY(!first.contains("voice"));
        QCOMPARE(first.value("ttsLanguages").toArray(), QJsonArray());
        // A new store on the same file reads the same list back.
        std::shared_ptr<KeyValueStore> reopened = SettingsKeyValueStore::atPath(ini);
        // A second store on a freshly opened file has to decode dates, ids and optional fields
        // back to equal values.
        AIProviderSettingsStore again(reopened, options);
        QCOMPARE(again.providers(), before);
    }

    // The limit is five per purpose. Reaching it for speech still allows words providers.
    void atMostFiveSpeechProviders()
    {
        auto store = makeStore();
        for (int i = 0; i < 4; ++i)
            addSpeech(*store);
        QVERIFY(store->canAddProvider(Purpose::textToSpeech));
        addSpeech(*store);
        QVERIFY(!store->canAddProvider(Purpose::textToSpeech));
        QVERIFY(store->canAddProvider(Purpose::wordClips));
        const int saves = m_keychain->saves;
        const QByteArray stored = storedBytes();
        // The refused sixth add must fail before anything happens: no key save and no change to
        // the stored bytes.
        const auto error = thrown<LumaroError>([&] { addSpeech(*store); });
        QVERIFY(error);
        QCOMPARE(error->description(), QStringLiteral("You can add up to 5 text-to-speech providers."));
        QCOMPARE(m_keychain->saves, saves);
        QCOMPARE(store->providers().size(), 5);
        QCOMPARE(storedBytes(), stored);

        // An analysis provider cannot become the sixth; one of the five may be edited.
        const QUuid words = addWords(*store);
        auto edited = *store->provider(words);
        edited.purpose = Purpose::textToSpeech;
        // Switching a words provider to speech would make a sixth speech provider, so the update
        // is refused and the purpose stays words.
        QVERIFY(thrown<LumaroError>([&] { store->updateProvider(edited); }));
        QCOMPARE(store->provider(words)->purpose, Purpose::wordClips);
        auto speech = store->providers(Purpose::textToSpeech).first();
        speech.name = QStringLiteral("Renamed");
        // Editing one of the five keeps the count at five, so it is allowed.
        store->updateProvider(speech);
        QCOMPARE(store->provider(speech.id)->name, QStringLiteral("Renamed"));
    }

    void defaultsOnAdd()
    {
        auto store = makeStore();
        // The first provider of a purpose becomes default even when added with false.
        const QUuid a = addWords(*store, false);
        QVERIFY(store->provider(a)->isDefault);
        // Adding with true moves the flag from a to b.
        const QUuid b = addWords(*store, true);
        QCOMPARE(flags(*store, Purpose::wordClips), QList<bool>({false, true}));
        addWords(*store, false);
        QCOMPARE(flags(*store, Purpose::wordClips), QList<bool>({false, true, false}));
        QCOMPARE(store->defaultWordClipProvider()->id, b);
        // With no speech provider, the general default is the words default b.
        QCOMPARE(store->defaultProvider()->id, b);
        QCOMPARE(store->defaultTextToSpeechProvider(), std::nullopt);
        // Clearing the flag hands the default to the first provider of the purpose.
        auto edited = *store->provider(b);
        edited.isDefault = false;
        store->updateProvider(edited);
        QCOMPARE(flags(*store, Purpose::wordClips), QList<bool>({true, false, false}));
    }

    // A language belongs to at most one speech provider; giving it to one takes it from the other.
    void speechLanguagesBelongToOneProvider()
    {
        auto store = makeStore();
        const QUuid first = addSpeech(*store, {Lang::english, Lang::japanese});
        // The second provider claims English, so the first keeps only Japanese.
        const QUuid second = addSpeech(*store, {Lang::english});
        QCOMPARE(store->provider(first)->ttsLanguages, QList<Lang>({Lang::japanese}));
        QCOMPARE(store->provider(second)->ttsLanguages, QList<Lang>({Lang::english}));
        auto edited = *store->provider(first);
        edited.ttsLanguages = {Lang::japanese, Lang::english};
        store->updateProvider(edited);
        QCOMPARE(store->provider(first)->ttsLanguages, QList<Lang>({Lang::english, Lang::japanese}));
        // The later edit takes English back, which leaves the second provider with no languages.
        QCOMPARE(store->provider(second)->ttsLanguages, QList<Lang>());

        QCOMPARE(store->textToSpeechProvider(Lang::japanese)->id, first);
        // Chinese is assigned to no one, and no language at all behaves the same: both fall back
        // to the default speech provider.
        QCOMPARE(store->textToSpeechProvider(Lang::chinese)->id, store->defaultTextToSpeechProvider()->id);
        QCOMPARE(store->textToSpeechProvider(std::nullopt)->id, store->defaultTextToSpeechProvider()->id);
        // A fresh store on the same defaults reads the assignment back from what was written.
        QCOMPARE(makeStore(false).get()->textToSpeechProvider(Lang::english)->id, first);
    }

    void noSpeechProviderMeansNone()
    {
        auto store = makeStore();
        addWords(*store);
        QCOMPARE(store->textToSpeechProvider(Lang::english), std::nullopt);
        QCOMPARE(store->textToSpeechProvider(std::nullopt), std::nullopt);
    }

    // Loading repairs the list in memory but leaves the stored bytes alone until something is
    // written.
    void loadedListIsNormalisedButNotWrittenBack()
    {
        // A words record with blank fields, plus a voice and languages that words providers cannot
        // have.
        QJsonObject blank = record(QStringLiteral(" "), Purpose::wordClips, true);
        blank["baseURL"] = "  ";
        blank["model"] = "\n";
        blank["voice"] = "alloy";
        blank["ttsLanguages"] = QJsonArray{"english"};
        QJsonObject speechBlankVoice = record("s1", Purpose::textToSpeech, false, {Lang::chinese});
        speechBlankVoice["voice"] = "  ";
        // Both words records are flagged default; neither speech record is.
        const QByteArray bytes = listBytes({blank, record("w2", Purpose::wordClips, true), speechBlankVoice,
                                            record("s2", Purpose::textToSpeech, false, {Lang::chinese, Lang::english})});
        m_defaults->setValue(DefaultsKey::aiProviders, bytes);
        auto store = makeStore();
        const auto words = store->providers(Purpose::wordClips);
        QCOMPARE(words.at(0).name, QStringLiteral("Vocabulary Analysis AI"));
        QCOMPARE(words.at(0).baseURL, defaultBaseURL(Purpose::wordClips));
        QCOMPARE(words.at(0).model, QStringLiteral("gpt-4o-mini"));
        QCOMPARE(words.at(0).voice, std::nullopt);
        QCOMPARE(words.at(0).ttsLanguages, QList<Lang>());
        // Two words defaults become one, and the first in list order keeps it.
        QCOMPARE(flags(*store, Purpose::wordClips), QList<bool>({true, false}));
        const auto speech = store->providers(Purpose::textToSpeech);
        // The blank voice falls back to the speech default.
        QCOMPARE(speech.at(0).voice, std::optional<QString>(QStringLiteral("Cherry")));
        QCOMPARE(speech.at(0).ttsLanguages, QList<Lang>({Lang::chinese}));
        // s1 comes earlier and already holds Chinese, so s2 keeps only English.
        QCOMPARE(speech.at(1).ttsLanguages, QList<Lang>({Lang::english}));
        // No speech provider was flagged: the first becomes the default.
        QCOMPARE(flags(*store, Purpose::textToSpeech), QList<bool>({true, false}));
        QCOMPARE(storedBytes(), bytes);
    }

    void migrationFromOlderSuites()
    {
        // The first suite holds an empty list; migration still moves on to the next suite.
        auto empty = std::make_shared<MemoryKeyValueStore>();
        empty->setValue(DefaultsKey::aiProviders, QByteArray("[]"));
        auto two = std::make_shared<MemoryKeyValueStore>();
        // A version-2 words record with a padded name, followed by a version-3 speech record;
        // neither is flagged default.
        const QByteArray legacy = listBytes({record(" Old ", Purpose::wordClips, false, {}, 2),
                                             record("Voice", Purpose::textToSpeech, false, {}, 3)});
        two->setValue(DefaultsKey::aiProviders, legacy);
        m_suites.insert(QStringLiteral("com.quellor.Lumaro"), empty);
        m_suites.insert(QStringLiteral("com.local.Lumaro"), two);
        auto store = makeStore(true);
        // Suites are opened in this order, and opening them is the only way migration is seen
        // here.
        QCOMPARE(m_openedSuites, QStringList({"com.quellor.Lumaro", "com.local.Lumaro"}));
        QCOMPARE(store->providers().size(), 2);
        QCOMPARE(store->providers().at(0).name, QStringLiteral("Old"));
        QVERIFY(store->providers().at(0).isDefault);
        // The record keeps its old credential version, so its key is still treated as old.
        QCOMPARE(store->providers().at(0).credentialStorageVersion, qint64(2));
        // The migrated list is written to the current defaults.
        QCOMPARE(decodeStored().size(), 2);
        QCOMPARE(two->bytes(DefaultsKey::aiProviders), std::optional(legacy));
        // Migration copies records only, never secrets.
        QCOMPARE(m_keychain->saves, 0); // no key is copied
        // A version-2 record asks for its key again without touching the credential store.
        const auto error = thrown<KeychainCredentialError>([&] { store->apiKey(store->providers().at(0)); });
        QVERIFY(error && *error == KeychainCredentialError::interactionNotAllowed());
        QCOMPARE(m_keychain->loads, 0);
    }

    void noMigrationWhenAListIsStoredOrTheFlagIsOff()
    {
        m_suites.insert(QStringLiteral("com.quellor.Lumaro"), std::make_shared<MemoryKeyValueStore>());
        m_suites.value(QStringLiteral("com.quellor.Lumaro"))
            ->setValue(DefaultsKey::aiProviders, listBytes({record("Old", Purpose::wordClips, true)}));
        // An empty but present list in the current defaults blocks migration even when the flag is
        // on.
        m_defaults->setValue(DefaultsKey::aiProviders, QByteArray("[]"));
        QVERIFY(makeStore(true)->providers().isEmpty());
        QVERIFY(m_openedSuites.isEmpty());
        // With the key removed, only the flag keeps the suite unopened.
        m_defaults->remove(DefaultsKey::aiProviders);
        QVERIFY(makeStore(false)->providers().isEmpty());
        // A suite other than the standard one never migrates by default.
        QVERIFY(makeStore(std::nullopt)->providers().isEmpty());
        QVERIFY(m_openedSuites.isEmpty());
    }

    void unreadableListIsKeptAside()
    {
        // The array is never closed, so the bytes are not valid JSON.
        const QByteArray damaged = "[{\"id\":\"not a uuid\"}";
        m_defaults->setValue(DefaultsKey::aiProviders, damaged);
        auto store = makeStore();
        QVERIFY(store->providers().isEmpty());
        // An unreadable list loads as empty but is not overwritten just by loading.
        QCOMPARE(storedBytes(), damaged); // untouched by loading
        addWords(*store);
        // The first write copies the damaged bytes aside before replacing the list with the new
        // one-provider list.
        QCOMPARE(decodeStored().size(), 1);
        // The side key is the store's prefix followed by the clock time from init, written in UTC
        // with a Z suffix.
        const QString sideKey = AIProviderSettingsStore::unreadableListKeyPrefix() + QStringLiteral("2023-11-14T22:13:20Z");
        QCOMPARE(m_defaults->bytes(sideKey), std::optional(damaged));
        addWords(*store); // a readable list is simply replaced
        QCOMPARE(decodeStored().size(), 2);
    }

    // When a default is removed, the flag moves to the first remaining provider of that purpose;
    // other purposes are untouched.
    void deletingProviders()
    {
        auto store = makeStore();
        const QUuid a = addWords(*store);
        const QUuid b = addWords(*store);
        const QUuid c = addWords(*store, true);
        const QUuid speech = addSpeech(*store);
        // Not the default: the learner's default stays where it is.
        store->deleteProvider(a);
        QCOMPARE(store->defaultWordClipProvider()->id, c);
        // The default: the first remaining provider takes it.
        store->deleteProvider(c);
        // a is already gone, so b is now first and takes the default.
        QCOMPARE(store->defaultWordClipProvider()->id, b);
        const auto account = store->provider(b)->apiKeyKeychainID;
        store->deleteProvider(b);
        QCOMPARE(store->defaultWordClipProvider(), std::nullopt);
        QVERIFY(store->provider(speech)->isDefault);
        // Removing the last words provider also removes its secret from the credential store.
        QCOMPARE(m_keychain->inner.loadSecret(account), std::nullopt);
        QCOMPARE(decodeStored().size(), 1);
        // Unknown ids change nothing.
        const QByteArray stored = storedBytes();
        // An unknown id causes no write, so the stored bytes stay byte-equal.
        store->deleteProvider(QUuid::createUuid());
        QCOMPARE(storedBytes(), stored);
    }

    void deletingAnOldRecordMakesNoCredentialCall()
    {
        // Version-2 keys are never read from the credential store, so deleting such a record makes
        // no delete call either.
        m_defaults->setValue(DefaultsKey::aiProviders, listBytes({record("Old", Purpose::wordClips, true, {}, 2)}));
        auto store = makeStore();
        store->deleteProvider(store->providers().first().id);
        QVERIFY(store->providers().isEmpty());
        QCOMPARE(m_keychain->deletes, 0);
    }

    // The record is removed and written before the secret delete fails, so the error comes after
    // the list change.
    void failedSecretDeletionKeepsTheProviderDeleted()
    {
        auto store = makeStore();
        const QUuid a = addWords(*store);
        const auto provider = *store->provider(a);
        m_keychain->deleteFailure = KeychainCredentialError::unexpectedStatus(-1);
        QVERIFY(thrown<KeychainCredentialError>([&] { store->deleteProvider(a); }));
        QCOMPARE(store->provider(a), std::nullopt);
        QVERIFY(decodeStored().isEmpty());
        // The cached key is gone with it: the next read goes to the credential store.
        QCOMPARE(store->apiKey(provider), QStringLiteral("key"));
        // The cache entry is dropped, so the key is loaded again. The failed delete threw before
        // reaching the inner store, which still holds the secret.
        QCOMPARE(m_keychain->loads, 1);
    }

    // Each row sets up one stored record and says what apiKey should do with it.
    void apiKeys_data()
    {
        QTest::addColumn<qint64>("version");
        QTest::addColumn<QString>("secret"); // "-": none
        QTest::addColumn<QString>("expected"); // "interaction", "missing" or the key
        // Versions below 3 refuse with interactionNotAllowed whatever secret is stored.
        QTest::newRow("version 0") << qint64(0) << "k" << "interaction";
        QTest::newRow("version 2") << qint64(2) << "k" << "interaction";
        QTest::newRow("no secret") << qint64(3) << "-" << "missing";
        QTest::newRow("blank secret") << qint64(3) << " \n" << "missing";
        // Keys read back are not trimmed. Only keys given to add or update are trimmed.
        QTest::newRow("key with spaces kept") << qint64(3) << " k " << " k ";
    }
    void apiKeys()
    {
        QFETCH(qint64, version);
        QFETCH(QString, secret);
        QFETCH(QString, expected);
        const QJsonObject r = record("P", Purpose::wordClips, true, {}, version);
        m_defaults->setValue(DefaultsKey::aiProviders, listBytes({r}));
        if (secret != QLatin1String("-"))
            m_keychain->inner.saveSecret(secret, r.value("apiKeyKeychainID").toString());
        auto store = makeStore();
        const auto provider = store->providers().first();
        if (expected == QLatin1String("interaction")) {
            const auto e = thrown<KeychainCredentialError>([&] { store->apiKey(provider); });
            QVERIFY(e && *e == KeychainCredentialError::interactionNotAllowed());
            QCOMPARE(m_keychain->loads, 0);
        } else if (expected == QLatin1String("missing")) {
            const auto e = thrown<LumaroError>([&] { store->apiKey(provider); });
            QVERIFY(e);
            QCOMPARE(e->description(), QStringLiteral("The selected AI provider needs an API key."));
        } else {
            // Two calls with one load show the second answer comes from the cache.
            QCOMPARE(store->apiKey(provider), expected);
            QCOMPARE(store->apiKey(provider), expected);
            QCOMPARE(m_keychain->loads, 1);
        }
    }

    void updatingKeys()
    {
        auto store = makeStore();
        const QUuid id = addWords(*store);
        const auto before = *store->provider(id);
        const int saves = m_keychain->saves;
        // A blank new key means keep the current one: no save and the same account.
        store->updateProvider(before, QStringLiteral("   "));
        QCOMPARE(m_keychain->saves, saves);
        QCOMPARE(store->provider(id)->apiKeyKeychainID, before.apiKeyKeychainID);
        // The new key is trimmed and saved under the same account.
        store->updateProvider(before, QStringLiteral("  new-key \n"));
        QCOMPARE(store->provider(id)->apiKeyKeychainID, before.apiKeyKeychainID);
        QCOMPARE(m_keychain->inner.loadSecret(before.apiKeyKeychainID), std::optional<QString>(QStringLiteral("new-key")));
        QCOMPARE(store->apiKey(*store->provider(id)), QStringLiteral("new-key"));

        // The caller cannot change account, version or creation date.
        auto forged = *store->provider(id);
        forged.apiKeyKeychainID = QStringLiteral("ai-provider-FORGED");
        forged.credentialStorageVersion = 7;
        forged.createdAt = QDateTime::fromSecsSinceEpoch(0, Qt::UTC);
        // Moves the clock so updatedAt must differ from createdAt.
        m_clock.advance(5000);
        // The account, version and creation date come from the stored record; only updatedAt is
        // set anew from the clock.
        store->updateProvider(forged);
        QCOMPARE(store->provider(id)->apiKeyKeychainID, before.apiKeyKeychainID);
        QCOMPARE(store->provider(id)->credentialStorageVersion, qint64(3));
        QCOMPARE(store->provider(id)->createdAt, before.createdAt);
        QCOMPARE(store->provider(id)->updatedAt, m_clock.now());
    }

    void rekeyingAnOldRecord()
    {
        const QJsonObject r = record("Old", Purpose::wordClips, true, {}, 2);
        m_defaults->setValue(DefaultsKey::aiProviders, listBytes({r}));
        auto store = makeStore();
        const auto old = store->providers().first();
        // A new key for a version-2 record goes to a new account and raises the record to version
        // 3.
        store->updateProvider(old, QStringLiteral("fresh"));
        const auto updated = *store->provider(old.id);
        QVERIFY(updated.apiKeyKeychainID != old.apiKeyKeychainID);
        QVERIFY(updated.apiKeyKeychainID.startsWith(QStringLiteral("ai-provider-")));
        QCOMPARE(updated.credentialStorageVersion, qint64(3));
        QCOMPARE(store->apiKey(updated), QStringLiteral("fresh"));
        QCOMPARE(m_keychain->inner.loadSecret(updated.apiKeyKeychainID), std::optional<QString>(QStringLiteral("fresh")));
    }

    void keySaveFailures()
    {
        auto store = makeStore();
        const QUuid id = addWords(*store);
        const auto before = *store->provider(id);
        const QByteArray stored = storedBytes();
        // Interaction refused once: a new account is tried.
        m_keychain->saveFailures = {KeychainCredentialError::interactionNotAllowed()};
        store->updateProvider(before, QStringLiteral("k2"));
        const auto moved = *store->provider(id);
        QVERIFY(moved.apiKeyKeychainID != before.apiKeyKeychainID);
        QCOMPARE(store->apiKey(moved), QStringLiteral("k2"));
        // Any other failure leaves everything as it was.
        const QByteArray afterMove = storedBytes();
        // The moved account is written to the list.
        QVERIFY(afterMove != stored);
        // Any other save error is thrown straight through, and record, list and cached key stay as
        // they were.
        m_keychain->saveFailures = {KeychainCredentialError::invalidData()};
        QVERIFY(thrown<KeychainCredentialError>([&] { store->updateProvider(moved, QStringLiteral("k3")); }));
        QCOMPARE(*store->provider(id), moved);
        QCOMPARE(storedBytes(), afterMove);
        QCOMPARE(store->apiKey(moved), QStringLiteral("k2"));
        m_keychain->saveFailures = {KeychainCredentialError::invalidData()};
        // A failing save during add leaves no provider behind.
        QVERIFY(thrown<KeychainCredentialError>([&] { addWords(*store); }));
        QCOMPARE(store->providers().size(), 1);
    }

    void keysWithControlCharactersAreRefused()
    {
        auto store = makeStore();
        // A key containing CR and LF is refused before any save, so no record is added either.
        QVERIFY(thrown<InvalidAPIKeyError>([&] { addWords(*store, false, QStringLiteral("sk-a\r\nX-Evil: 1")); }));
        QVERIFY(store->providers().isEmpty());
        QCOMPARE(m_keychain->saves, 0);
        const QUuid id = addWords(*store);
        // A tab is refused too, and the old key stays in place and cached.
        QVERIFY(thrown<InvalidAPIKeyError>([&] { store->updateProvider(*store->provider(id), QStringLiteral("a\tb")); }));
        QCOMPARE(store->apiKey(*store->provider(id)), QStringLiteral("key"));
    }

    void settingDefaults()
    {
        auto store = makeStore();
        const QUuid a = addWords(*store);
        const QUuid b = addWords(*store);
        const QUuid s = addSpeech(*store);
        QSignalSpy changed(store.get(), &AIProviderSettingsStore::providersChanged);
        const QByteArray stored = storedBytes();
        // b is a words provider, so asking for it as the speech default changes nothing: no write
        // and no signal.
        store->setDefaultProvider(b, Purpose::textToSpeech);
        QCOMPARE(storedBytes(), stored);
        QCOMPARE(changed.count(), 0);
        // The correct purpose moves the flag and emits exactly one change signal.
        store->setDefaultProvider(b, Purpose::wordClips);
        QCOMPARE(flags(*store, Purpose::wordClips), QList<bool>({false, true}));
        QCOMPARE(changed.count(), 1);
        // With no purpose given, the provider's own purpose is used, and the speech default s
        // keeps its flag.
        store->setDefaultProvider(a);
        QCOMPARE(flags(*store, Purpose::wordClips), QList<bool>({true, false}));
        QVERIFY(store->provider(s)->isDefault);
        // An unknown id leaves every flag as it was.
        store->setDefaultProvider(QUuid::createUuid());
        QCOMPARE(flags(*store, Purpose::wordClips), QList<bool>({true, false}));
        // Unknown ids given to update are ignored.
        auto stranger = *store->provider(a);
        stranger.id = QUuid::createUuid();
        // An update with an unknown id adds nothing and is ignored even when a key is given.
        store->updateProvider(stranger, QStringLiteral("x"));
        QCOMPARE(store->providers().size(), 3);
    }

    void connectionTestUsesTheStoredKey()
    {
        QNetworkAccessManager manager;
        AIHttpSession session(&manager);
        LoopbackHttpServer server;
        QVERIFY(server.listen());
        // The session sends over this manager, so requests reach the loopback server.
        auto store = makeStore(false, &session);
        const QUuid words = store->addProvider(QStringLiteral("W"), server.baseUrl() + QStringLiteral("/v1"),
                                               QStringLiteral("gpt"), Purpose::wordClips, std::nullopt, {},
                                               QStringLiteral("sk-words"), true);
        // The speech URL is a full endpoint path; the check below only covers the key and language
        // sent.
        const QUuid speech = store->addProvider(
            QStringLiteral("S"), server.baseUrl() + QStringLiteral("/api/v1/services/aigc/multimodal-generation/generation"),
            QStringLiteral("anything"), Purpose::textToSpeech, QStringLiteral("Cherry"), {Lang::japanese},
            QStringLiteral("sk-speech"), true);

        // Each test takes the next queued response, so each enqueue comes before its call.
        server.enqueue(CannedResponse::json(200, "{\"choices\":[]}"));
        awaitTask(store->testConnection(*store->provider(words))).rethrow();
        // A words test posts to the base URL with /chat/completions appended and sends the key as
        // a Bearer token.
        QCOMPARE(server.lastRequest().target, QByteArray("/v1/chat/completions"));
        QCOMPARE(server.lastRequest().header("Authorization"), QByteArray("Bearer sk-words"));

        server.enqueue(CannedResponse::json(200, "{\"output\":{\"audio\":{\"data\":\"UklGRg==\"}}}"));
        awaitTask(store->testConnection(*store->provider(speech))).rethrow();
        QCOMPARE(server.lastRequest().header("Authorization"), QByteArray("Bearer sk-speech"));
        // The provider's only language, Japanese, goes into the body as language_type.
        QVERIFY(server.lastRequest().body.contains("\"language_type\":\"Japanese\""));

        // A 401 becomes an error message that holds the status and the server's message.
        server.enqueue(CannedResponse::json(401, "{\"error\":{\"message\":\"bad key\"}}"));
        const auto failed = awaitTask(store->testConnection(*store->provider(words)));
        const auto error = errorAs<LumaroError>(failed);
        QVERIFY(error);
        QCOMPARE(error->description(), QStringLiteral("AI provider request failed (HTTP 401): bad key"));

        // No key: the failure comes before any request.
        auto keyless = *store->provider(words);
        // No secret was ever saved under this account, so the key lookup fails.
        keyless.apiKeyKeychainID = QStringLiteral("ai-provider-NONE");
        const int count = server.requestCount();
        QVERIFY(errorAs<LumaroError>(awaitTask(store->testConnection(keyless))));
        // The request count does not change, so no request went out.
        QCOMPARE(server.requestCount(), count);
    }

private:
    // Gives an empty array when nothing is stored or the bytes are not valid JSON, since a null
    // document returns an empty array.
    QJsonArray decodeStored() const
    {
        return QJsonDocument::fromJson(storedBytes()).array();
    }
};

// Runs the slots under a core application with no GUI, which the network manager and signal spies
// need for their event loop.
QTEST_GUILESS_MAIN(TestProviderSettingsStore)
#include "tst_provider_settings_store.moc"
