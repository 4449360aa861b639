// The store's vocabulary analysis and speech audio against a loopback HTTP service.
#include "ai/AIHttpSession.h"
#include "ai/AIProviderSettingsStore.h"
#include "ai/LocalEncryptedCredentialStore.h"
#include "model/ClipLearningAnalysis.h"
#include "store/ProjectStore.h"
#include "support/AwaitTask.h"
#include "support/Clock.h"
#include "support/Json.h"
#include "support/KeyValueStore.h"
#include "support/LoopbackHttpServer.h"
#include "support/LumaroError.h"
#include "support/TempStorageRoot.h"
#include "support/Uuid.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QTest>

using namespace lumaro;
using namespace lumaro::test;

namespace {

// One vocabulary item as the service returns it; normalizedForm repeats the original text and the
// meaning and note are fixed.
QJsonObject item(const QString& original, const QString& reading)
{
    return QJsonObject { { QStringLiteral("originalText"), original }, { QStringLiteral("normalizedForm"), original },
        { QStringLiteral("reading"), reading }, { QStringLiteral("meaning"), QStringLiteral("a meaning") },
        { QStringLiteral("usageNote"), QStringLiteral("a note") } };
}

// A chat-completions reply whose choices[0].message.content is the items object encoded as a
// compact JSON string. The usage block reports 12 + 30 = 42 tokens, the 42 checked against the
// record's token usage.
QByteArray chatAnswer(const QJsonArray& items, bool withUsage = true)
{
    const QString content = QString::fromUtf8(
        QJsonDocument(QJsonObject { { QStringLiteral("items"), items } }).toJson(QJsonDocument::Compact));
    QJsonObject answer { { QStringLiteral("choices"),
        QJsonArray { QJsonObject { { QStringLiteral("message"),
            QJsonObject { { QStringLiteral("role"), QStringLiteral("assistant") },
                { QStringLiteral("content"), content } } } } } } };
    if (withUsage)
        answer.insert(QStringLiteral("usage"),
            QJsonObject { { QStringLiteral("prompt_tokens"), 12 }, { QStringLiteral("completion_tokens"), 30 },
                { QStringLiteral("total_tokens"), 42 } });
    return QJsonDocument(answer).toJson(QJsonDocument::Compact);
}

// Rethrows the stored error and returns its kind for a LumaroError. It gives std::nullopt when
// there is no error or the error is of another type.
template <typename T> std::optional<LumaroError::Kind> lumaroKind(const Awaited<T>& result)
{
    try {
        result.rethrow();
    } catch (const LumaroError& e) {
        return e.kind();
    } catch (...) {
    }
    return std::nullopt;
}

// True only when the stored error is a CancellationError; false with no error or any other error.
template <typename T> bool isCancellation(const Awaited<T>& result)
{
    try {
        result.rethrow();
    } catch (const CancellationError&) {
        return true;
    } catch (...) {
    }
    return false;
}

} // namespace

// Each test gets a fresh home, loopback server, session, provider settings and store from init;
// cleanup tears them down. The store starts with the project "Study" holding one manual clip.
class TestProjectStoreAI : public QObject {
    Q_OBJECT

    std::unique_ptr<TempStorageRoot> m_home;
    std::unique_ptr<LoopbackHttpServer> m_server;
    // Declared before m_session, so it is destroyed after the session that holds a pointer to it.
    QNetworkAccessManager m_manager;
    std::unique_ptr<AIHttpSession> m_session;
    // The 900 ms part lets tests check that usage records keep whole seconds.
    ManualClock m_clock { QDateTime(QDate(2024, 5, 1), QTime(10, 15, 30, 900), Qt::UTC) };
    std::unique_ptr<AIProviderSettingsStore> m_settings;
    std::unique_ptr<ProjectStore> m_store;
    // Id of the "Study" project created in init.
    QUuid m_project;
    // Id of the manual clip created in init; it is the project's first clip.
    QUuid m_clip;

    // The model name carries surrounding spaces; the usage record stores it trimmed as
    // "gpt-4o-mini".
    QUuid addWordsProvider()
    {
        return m_settings->addProvider(QStringLiteral("Words"), m_server->baseUrl(), QStringLiteral(" gpt-4o-mini "),
            AIProviderPurpose::wordClips, std::nullopt, {}, QStringLiteral("sk-words-123456"), true);
    }
    // A speech provider with voice "alloy" and English as its language.
    QUuid addSpeechProvider()
    {
        return m_settings->addProvider(QStringLiteral("Voice"), m_server->baseUrl(), QStringLiteral("tts-1"),
            AIProviderPurpose::textToSpeech, QStringLiteral("alloy"), { TextToSpeechLanguage::english },
            QStringLiteral("sk-voice-123456"), true);
    }

private Q_SLOTS:
    void init()
    {
        m_home = std::make_unique<TempStorageRoot>();
        m_server = std::make_unique<LoopbackHttpServer>();
        QVERIFY(m_server->listen());
        m_session = std::make_unique<AIHttpSession>(&m_manager);
        // The clock member outlives each test, so it is reset here while the others are recreated.
        m_clock.set(QDateTime(QDate(2024, 5, 1), QTime(10, 15, 30, 900), Qt::UTC));
        AIProviderSettingsOptions options;
        options.keychain
            = std::make_shared<LocalEncryptedCredentialStore>(m_home->base() + QStringLiteral("/Credentials"));
        // providerChoice's first check expects no provider at all.
        options.migratesLegacyDefaults = false;
        options.clock = &m_clock;
        options.session = m_session.get();
        m_settings = std::make_unique<AIProviderSettingsStore>(std::make_shared<MemoryKeyValueStore>(), options);
        ProjectStore::Services services;
        services.aiProviderSettings = m_settings.get();
        services.httpSession = m_session.get();
        services.clock = &m_clock;
        m_store = std::make_unique<ProjectStore>(ProjectStorage(m_home->root()), services);
        m_project = m_store->createProject(QStringLiteral("Study"));
        // addManualClip returns an optional id, dereferenced here.
        m_clip = *m_store->addManualClip(
            m_project, 1, 3, QStringLiteral("Good evening, everyone."), {}, {}, ClipStatus::new_);
    }
    void cleanup()
    {
        // The store goes before the settings it points at, and the server before the home folder.
        m_store.reset();
        m_settings.reset();
        m_server.reset();
        m_home.reset();
    }

    // One analysis request fills a finished usage record and files the analysis on the clip under
    // its cache key. A second ask is answered from the clip with no new request, while
    // regenerating sends a new request and replaces the analysis under the same key.
    void analysisIsRecordedFiledAndReused()
    {
        const QUuid provider = addWordsProvider();
        m_server->enqueue(CannedResponse::json(200,
            chatAnswer({ item(QStringLiteral("evening"), QStringLiteral("ˈiːvnɪŋ")),
                item(QStringLiteral("everyone"), QStringLiteral("ˈevriwʌn")) })));
        // Passing std::nullopt lets the default vocabulary provider answer.
        const auto result
            = awaitTask(m_store->generateAnalysis(m_clip, m_project, std::nullopt, LumaroLanguage::system));
        result.rethrow();
        // The value is an optional result that may itself be empty, so both levels are checked.
        QVERIFY(result.value && *result.value);
        const ClipLearningAnalysis analysis = **result.value;
        QCOMPARE(analysis.items.size(), 2);
        QCOMPARE(m_server->requestCount(), 1);

        // The record: whole seconds, finished, with the chips' words and readings and the token counts.
        QCOMPARE(m_store->usageRecords().size(), 1);
        const UsageTaskRecord record = m_store->usageRecords().first();
        QCOMPARE(record.status, UsageTaskStatus::finished);
        // The clock reads 10:15:30.900, but the record keeps only whole seconds.
        QCOMPARE(record.createdAt, QDateTime(QDate(2024, 5, 1), QTime(10, 15, 30), Qt::UTC));
        QCOMPARE(record.finishedAt, record.updatedAt);
        QCOMPARE(record.model, QStringLiteral("gpt-4o-mini"));
        // LumaroLanguage::system is stored in the record as a concrete language, english here.
        QCOMPARE(record.explanationLanguage, LumaroLanguage::english);
        QCOMPARE(record.projectNameSnapshot, QStringLiteral("Study"));
        QCOMPARE(record.learningItems.size(), 2);
        QCOMPARE(record.learningItems[1].word, QStringLiteral("everyone"));
        QCOMPARE(record.learningItems[1].pronunciation, QStringLiteral("ˈevriwʌn"));
        QCOMPARE(record.tokenUsage->totalTokens, 42);
        QVERIFY(TempStorageRoot::readFile(m_home->root() + QStringLiteral("/usage.json")).contains("\"finished\""));

        // Filed under its cache key; asking again answers from the clip, with no request and no record.
        const auto clip = m_store->project(m_project)->clips.first();
        QVERIFY(clip.learningAnalyses.contains(analysis.cacheKey()));
        // Asking with the provider and language spelled out reaches the same key, so no second
        // request is sent.
        const auto again = awaitTask(m_store->generateAnalysis(m_clip, m_project, provider, LumaroLanguage::english));
        QCOMPARE(again.value->value(), analysis);
        QCOMPARE(m_server->requestCount(), 1);
        QCOMPARE(m_store->usageRecords().size(), 1);

        // Regenerating asks again and replaces the analysis under the same key.
        m_server->enqueue(
            CannedResponse::json(200, chatAnswer({ item(QStringLiteral("good"), QStringLiteral("ɡʊd")) }, false)));
        const auto fresh = awaitTask(m_store->regenerateAnalysis(m_clip, m_project, provider, LumaroLanguage::english));
        fresh.rethrow();
        QCOMPARE(m_server->requestCount(), 2);
        QCOMPARE(m_store->usageRecords().size(), 2);
        // first() is the newest record, the one from regenerating.
        QCOMPARE(m_store->usageRecords().first().tokenUsage, std::nullopt);
        const auto stored = m_store->project(m_project)->clips.first().learningAnalyses;
        // Still one analysis: the new answer replaced the old under the same key.
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored.first().items.first().originalText, QStringLiteral("good"));
        m_store->waitForPendingSaves();
        QVERIFY(TempStorageRoot::readFile(m_home->root() + QStringLiteral("/projects.json")).contains("\"good\""));
    }

    // No provider means an error with no record. A speech provider's id is set aside for the
    // default vocabulary provider. An unknown clip gives an empty answer without error.
    void providerChoice()
    {
        // No vocabulary provider at all.
        const auto none
            = awaitTask(m_store->generateAnalysis(m_clip, m_project, std::nullopt, LumaroLanguage::english));
        // Fails before any record is created.
        QCOMPARE(lumaroKind(none), LumaroError::Kind::noAIProviderConfigured);
        QVERIFY(m_store->usageRecords().isEmpty());

        // A speech provider's id falls back to the default vocabulary provider.
        const QUuid speech = addSpeechProvider();
        addWordsProvider();
        m_server->enqueue(
            CannedResponse::json(200, chatAnswer({ item(QStringLiteral("evening"), QStringLiteral("e")) })));
        const auto result = awaitTask(m_store->generateAnalysis(m_clip, m_project, speech, LumaroLanguage::english));
        result.rethrow();
        QCOMPARE(m_store->usageRecords().first().providerName, QStringLiteral("Words"));

        // An unknown clip answers nothing and records nothing.
        const auto unknown = awaitTask(
            m_store->generateAnalysis(QUuid::createUuid(), m_project, std::nullopt, LumaroLanguage::english));
        // An unknown clip is not an error: the value is an empty optional.
        QVERIFY(!unknown.error);
        QVERIFY(unknown.value && !*unknown.value);
        QCOMPARE(m_store->usageRecords().size(), 1);
    }

    // A failing request leaves the record canceled, with no finish time and no analysis filed.
    void failuresCancelTheRecord()
    {
        addWordsProvider();
        // An HTTP 500 from the service.
        m_server->enqueue(CannedResponse::json(500, "{\"error\":{\"message\":\"overloaded\"}}"));
        const auto failed
            = awaitTask(m_store->generateAnalysis(m_clip, m_project, std::nullopt, LumaroLanguage::english));
        QCOMPARE(lumaroKind(failed), LumaroError::Kind::aiProviderRequestFailed);
        QCOMPARE(m_store->usageRecords().first().status, UsageTaskStatus::canceled);
        QVERIFY(!m_store->usageRecords().first().finishedAt);
        QVERIFY(m_store->project(m_project)->clips.first().learningAnalyses.isEmpty());
    }

    // The learner cancels by project and clip while the response is held back; the task then ends
    // in cancellation.
    void learnerCancelsWhileWaiting()
    {
        addWordsProvider();
        m_server->enqueue(
            CannedResponse::json(200, chatAnswer({ item(QStringLiteral("evening"), QStringLiteral("e")) }))
                .withDelay(300));
        auto task = m_store->generateAnalysis(m_clip, m_project, std::nullopt, LumaroLanguage::english);
        // The record is on disk while the request runs.
        QCOMPARE(m_store->usageRecords().first().status, UsageTaskStatus::progressing);
        QVERIFY(TempStorageRoot::readFile(m_home->root() + QStringLiteral("/usage.json")).contains("\"progressing\""));
        // Cancels the progressing record found by project and clip.
        QVERIFY(m_store->cancelProgressingUsageRecord(m_project, m_clip));
        const auto result = awaitTask(std::move(task));
        QVERIFY(isCancellation(result));
        QCOMPARE(m_store->usageRecords().first().status, UsageTaskStatus::canceled);
        QVERIFY(m_store->project(m_project)->clips.first().learningAnalyses.isEmpty());
        // A finished or canceled record can't be canceled again.
        QVERIFY(!m_store->cancelProgressingUsageRecord(m_store->usageRecords().first().id));
    }

    // The surrounding task is cancelled while the request runs: the record ends canceled, on disk
    // too, and nothing is filed.
    void cancelledDuringTheWait()
    {
        addWordsProvider();
        m_server->enqueue(
            CannedResponse::json(200, chatAnswer({ item(QStringLiteral("evening"), QStringLiteral("e")) }))
                .withDelay(2000));
        CancellationToken token;
        auto task = m_store->generateAnalysis(m_clip, m_project, std::nullopt, LumaroLanguage::english, true, token);
        // Waits until the server has the request, so the cancel hits a request in flight.
        QVERIFY(m_server->waitForRequests(1));
        token.cancel();
        const auto result = awaitTask(std::move(task));
        QVERIFY(isCancellation(result));
        QCOMPARE(m_store->usageRecords().first().status, UsageTaskStatus::canceled);
        QVERIFY(TempStorageRoot::readFile(m_home->root() + QStringLiteral("/usage.json")).contains("\"canceled\""));
        QVERIFY(m_store->project(m_project)->clips.first().learningAnalyses.isEmpty());
    }

    // Without a usable key nothing is recorded, written or sent.
    void missingKeyRecordsNothing()
    {
        // Adds the provider with an empty key.
        m_settings->addProvider(QStringLiteral("Words"), m_server->baseUrl(), QStringLiteral("gpt-4o-mini"),
            AIProviderPurpose::wordClips, std::nullopt, {}, QString(), true);
        const auto result
            = awaitTask(m_store->generateAnalysis(m_clip, m_project, std::nullopt, LumaroLanguage::english));
        QCOMPARE(lumaroKind(result), LumaroError::Kind::missingAIProviderAPIKey);
        QVERIFY(m_store->usageRecords().isEmpty());
        // usage.json is not even created.
        QVERIFY(!QFileInfo::exists(m_home->root() + QStringLiteral("/usage.json")));
        QCOMPARE(m_server->requestCount(), 0);
    }

    // An unreadable usage.json is moved aside before the first save that would replace it.
    void unreadableUsageFileIsKeptAside()
    {
        // The fixture's store is dropped so a new one loads the unreadable usage.json.
        m_store.reset();
        TempStorageRoot::writeFile(m_home->root() + QStringLiteral("/usage.json"), "not json");
        ProjectStore::Services services;
        services.aiProviderSettings = m_settings.get();
        services.httpSession = m_session.get();
        services.clock = &m_clock;
        m_store = std::make_unique<ProjectStore>(ProjectStorage(m_home->root()), services);
        QVERIFY(m_store->lastError()->startsWith(QStringLiteral("Couldn’t load usage records. ")));
        addWordsProvider();
        m_server->enqueue(
            CannedResponse::json(200, chatAnswer({ item(QStringLiteral("evening"), QStringLiteral("e")) })));
        // The first usage save moves the unreadable file aside before writing the new one.
        awaitTask(m_store->generateAnalysis(m_clip, m_project, std::nullopt, LumaroLanguage::english)).rethrow();
        const QStringList aside = QDir(m_home->root()).entryList({ QStringLiteral("usage.json.unreadable-*") });
        QCOMPARE(aside.size(), 1);
        QCOMPARE(TempStorageRoot::readFile(m_home->root() + u'/' + aside[0]), QByteArray("not json"));
        // The new usage.json holds only the one record from this analysis.
        QCOMPARE(
            json::parse(TempStorageRoot::readFile(m_home->root() + QStringLiteral("/usage.json"))).toArray().size(), 1);
    }

    // After an import the usage history is the imported one; clearing all data empties it.
    void importReloadsTheUsageRecords()
    {
        addWordsProvider();
        // A fallback answers every request, since this test sends two.
        m_server->setFallback(
            CannedResponse::json(200, chatAnswer({ item(QStringLiteral("evening"), QStringLiteral("e")) })));
        awaitTask(m_store->generateAnalysis(m_clip, m_project, std::nullopt, LumaroLanguage::english)).rethrow();
        const QString backup = m_home->scratch() + QStringLiteral("/b.lumarobackup");
        // The backup holds one usage record, taken before the regeneration adds a second.
        m_store->exportBackup(backup);
        awaitTask(m_store->regenerateAnalysis(m_clip, m_project, std::nullopt, LumaroLanguage::english)).rethrow();
        QCOMPARE(m_store->usageRecords().size(), 2);
        // Importing replaces the usage history with the backup's single record.
        m_store->importBackup(backup);
        QCOMPARE(m_store->usageRecords().size(), 1);
        m_store->clearAllData();
        QVERIFY(m_store->usageRecords().isEmpty());
    }

    // The clip's text changes while the request is pending. The answer no longer matches the line,
    // so the task fails with failedToAnalyzeClip and the record ends canceled.
    void editedLineDropsTheAnswer()
    {
        addWordsProvider();
        m_server->enqueue(
            CannedResponse::json(200, chatAnswer({ item(QStringLiteral("evening"), QStringLiteral("e")) }))
                .withDelay(200));
        auto task = m_store->generateAnalysis(m_clip, m_project, std::nullopt, LumaroLanguage::english);
        m_store->updateClip(
            m_clip, m_project, 1, 3, QStringLiteral("Good morning, everyone."), {}, {}, ClipStatus::new_);
        const auto result = awaitTask(std::move(task));
        QCOMPARE(lumaroKind(result), LumaroError::Kind::failedToAnalyzeClip);
        QCOMPARE(m_store->usageRecords().first().status, UsageTaskStatus::canceled);
        QVERIFY(m_store->project(m_project)->clips.first().learningAnalyses.isEmpty());
    }

    // Speech audio is cached under <root>/AICache/Speech/<16-character key>.mp3. The key ignores
    // case and inner spacing but changes with the language, and regenerating overwrites the same
    // file.
    void speechAudioIsCachedByKey()
    {
        // Blank text fails before any provider is looked for.
        const auto blank
            = awaitTask(m_store->generateSpeechAudio(QStringLiteral(" \n "), std::nullopt, std::nullopt, false));
        // Blank text fails before any provider is looked up, so this error comes ahead of the
        // no-provider one below.
        QCOMPARE(lumaroKind(blank), LumaroError::Kind::failedToGenerateSpeech);
        const auto noProvider
            = awaitTask(m_store->generateSpeechAudio(QStringLiteral("word"), std::nullopt, std::nullopt, false));
        QCOMPARE(lumaroKind(noProvider), LumaroError::Kind::noAITTSProviderConfigured);

        addSpeechProvider();
        m_server->setFallback(CannedResponse::bytes(200, "ID3-first", "audio/mpeg"));
        const auto first = awaitTask(m_store->generateSpeechAudio(
            QStringLiteral(" Good  Evening "), std::nullopt, TextToSpeechLanguage::english, false));
        first.rethrow();
        const QString path = *first.value;
        QVERIFY(path.startsWith(m_home->root() + QStringLiteral("/AICache/Speech/")));
        QVERIFY(path.endsWith(QStringLiteral(".mp3")));
        QCOMPARE(QFileInfo(path).completeBaseName().size(), 16);
        QCOMPARE(TempStorageRoot::readFile(path), QByteArray("ID3-first"));
        QCOMPARE(m_server->requestCount(), 1);
        QVERIFY(json::parse(m_server->lastRequest().body).toObject().value(QStringLiteral("input")).toString()
            == QStringLiteral("Good  Evening"));

        // Case and inner spaces don't change the key; the cached file is returned without a request.
        const auto second = awaitTask(m_store->generateSpeechAudio(
            QStringLiteral("good evening"), std::nullopt, TextToSpeechLanguage::english, false));
        QCOMPARE(*second.value, path);
        QCOMPARE(m_server->requestCount(), 1);

        // No language is another key.
        const auto other = awaitTask(
            m_store->generateSpeechAudio(QStringLiteral("good evening"), std::nullopt, std::nullopt, false));
        // Leaving the language out gives another key and so another file.
        QVERIFY(*other.value != path);

        // Regenerating replaces the file.
        m_server->setFallback(CannedResponse::bytes(200, "ID3-second", "audio/mpeg"));
        // The last argument asks to regenerate: the same path is written again with the new bytes.
        const auto again = awaitTask(m_store->generateSpeechAudio(
            QStringLiteral("good evening"), std::nullopt, TextToSpeechLanguage::english, true));
        QCOMPARE(*again.value, path);
        QCOMPARE(TempStorageRoot::readFile(path), QByteArray("ID3-second"));
    }

    // The speech file could not be written: a failure, and nothing is cached anywhere.
    void failedSpeechFileWrite_data()
    {
        QTest::addColumn<bool>("linkedOut");
        QTest::newRow("a file where the folder goes") << false;
        QTest::newRow("the folder links out of the root") << true;
    }
    // Either a plain file sits where the speech folder goes, or the folder is a link out of the
    // root. In both cases the write fails and nothing appears outside the root.
    void failedSpeechFileWrite()
    {
        QFETCH(bool, linkedOut);
        addSpeechProvider();
        m_server->setFallback(CannedResponse::bytes(200, "ID3", "audio/mpeg"));
        const QString speech = m_home->root() + QStringLiteral("/AICache/Speech");
        const QString outside = m_home->scratch() + QStringLiteral("/elsewhere");
        QDir().mkpath(outside);
        if (linkedOut) {
            QDir().mkpath(m_home->root() + QStringLiteral("/AICache"));
            // A symbolic link from the speech folder to a folder outside the root.
            QVERIFY(QFile::link(outside, speech));
        } else {
            // A file named like the speech folder blocks the folder from being made.
            TempStorageRoot::writeFile(speech, "not a folder");
        }
        const auto result = awaitTask(
            m_store->generateSpeechAudio(QStringLiteral("word"), std::nullopt, TextToSpeechLanguage::english, false));
        QCOMPARE(lumaroKind(result), LumaroError::Kind::failedToGenerateSpeech);
        // The folder the link points at stays empty.
        QVERIFY(QDir(outside).isEmpty());
    }

    // The key names every cached file: a silent change would orphan all of them.
    void speechCacheKeyIsPinned()
    {
        AIProviderConfig p;
        p.id = *parseUuid(u"0D7E3F1A-2B4C-4D5E-8F90-A1B2C3D4E5F6");
        p.purpose = AIProviderPurpose::textToSpeech;
        p.baseURL = QStringLiteral(" https://tts.example/v1 ");
        p.model = QStringLiteral("tts-1");
        p.voice = QStringLiteral("alloy");
        QCOMPARE(m_store->speechCacheKey(QStringLiteral("Good evening"), p, TextToSpeechLanguage::english),
            QStringLiteral("96d8b2344c7506e1"));
        QCOMPARE(
            m_store->speechCacheKey(QStringLiteral("良い夜"), p, std::nullopt), QStringLiteral("146dcb1a116571a3"));
    }

    // The voice and the language each feed the key.
    void speechCacheKeyParts()
    {
        AIProviderConfig p;
        p.id = QUuid::createUuid();
        p.purpose = AIProviderPurpose::textToSpeech;
        p.baseURL = QStringLiteral("https://tts.example");
        p.model = QStringLiteral("tts-1");
        AIProviderConfig cherry = p;
        cherry.voice = QStringLiteral("Cherry");
        // A blank voice is "Cherry" for a speech provider.
        QCOMPARE(m_store->speechCacheKey(QStringLiteral("hi"), p, std::nullopt),
            m_store->speechCacheKey(QStringLiteral("hi"), cherry, std::nullopt));
        // A voice other than the default gives a different key.
        cherry.voice = QStringLiteral("alloy");
        QVERIFY(m_store->speechCacheKey(QStringLiteral("hi"), p, std::nullopt)
            != m_store->speechCacheKey(QStringLiteral("hi"), cherry, std::nullopt));
        // A language gives a different key than none.
        QVERIFY(m_store->speechCacheKey(QStringLiteral("hi"), p, TextToSpeechLanguage::english)
            != m_store->speechCacheKey(QStringLiteral("hi"), p, std::nullopt));
    }
};

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication with no GUI.
QTEST_GUILESS_MAIN(TestProjectStoreAI)
#include "tst_projectStoreAI.moc"
