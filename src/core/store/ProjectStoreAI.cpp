// Vocabulary analysis and speech audio of the store: the road of one request from the store's side.
#include "store/ProjectStore.h"

#include "ai/AIHttpSession.h"
#include "ai/AIProviderSettingsStore.h"
#include "ai/DashScopeSpeechProvider.h"
#include "model/AIProviderConfig.h"
#include "model/ClipLearningAnalysis.h"
#include "store/AtomicFile.h"
#include "store/FileError.h"
#include "store/StoragePaths.h"
#include "support/KeyValueStore.h"
#include "support/LumaroError.h"
#include "support/Text.h"
#include "support/Uuid.h"

#include <QFileInfo>
#include <QPointer>

namespace lumaro {

// Fills in only the services that were not supplied. The settings store made here is held by
// m_ownedSettings, which keeps it alive; m_aiProviderSettings only borrows it. The settings store
// gets the store's clock and HTTP session and migrates legacy defaults.
void ProjectStore::makeDefaultAIServicesIfNeeded()
{
    if (!m_aiProviderSettings) {
        AIProviderSettingsStore::Options options;
        options.clock = m_clock;
        options.session = m_httpSession;
        options.migratesLegacyDefaults = true;
        m_ownedSettings = std::make_shared<AIProviderSettingsStore>(std::make_shared<SettingsKeyValueStore>(), options);
        m_aiProviderSettings = m_ownedSettings.get();
    }
    if (!m_aiProviderFactory)
        m_aiProviderFactory = defaultWordClipProviderFactory();
    if (!m_aiSpeechProviderFactory)
        m_aiSpeechProviderFactory = defaultTextToSpeechProviderFactory();
}

// An explicit id wins only when it names a provider of the requested purpose. An absent or unknown
// id, or an id of a provider with another purpose, falls through to that purpose's default. For
// example, a text-to-speech provider's id asked for with wordClips yields the wordClips default.
// With no default, the error kind depends on the purpose.
AIProviderConfig ProjectStore::selectedAIProvider(std::optional<QUuid> providerID, AIProviderPurpose purpose) const
{
    if (providerID) {
        for (const AIProviderConfig& p : m_aiProviderSettings->providers())
            if (p.id == *providerID && p.purpose == purpose)
                return p;
    }
    if (auto fallback = m_aiProviderSettings->defaultProvider(purpose))
        return *fallback;
    throw LumaroError(purpose == AIProviderPurpose::wordClips ? LumaroError::Kind::noAIProviderConfigured
                                                              : LumaroError::Kind::noAITTSProviderConfigured);
}

QCoro::Task<std::optional<ClipLearningAnalysis>> ProjectStore::generateAnalysis(const QUuid& clipID,
    const QUuid& projectID, std::optional<QUuid> providerID, LumaroLanguage explanationLanguage,
    bool allowsKeychainInteraction, CancellationToken cancellation)
{
    Q_UNUSED(allowsKeychainInteraction);
    // Generate returns an analysis already stored for this provider and language when there is
    // one, while regenerate always asks the provider again. The keychain flag is ignored in both,
    // and the key is always read with true.
    return generateLearningAnalysis(clipID, projectID, providerID, explanationLanguage, false, std::move(cancellation));
}

QCoro::Task<std::optional<ClipLearningAnalysis>> ProjectStore::regenerateAnalysis(const QUuid& clipID,
    const QUuid& projectID, std::optional<QUuid> providerID, LumaroLanguage explanationLanguage,
    bool allowsKeychainInteraction, CancellationToken cancellation)
{
    Q_UNUSED(allowsKeychainInteraction);
    return generateLearningAnalysis(clipID, projectID, providerID, explanationLanguage, true, std::move(cancellation));
}

QCoro::Task<std::optional<ClipLearningAnalysis>> ProjectStore::generateLearningAnalysis(QUuid clipID, QUuid projectID,
    std::optional<QUuid> providerID, LumaroLanguage explanationLanguage, bool replacesExisting,
    CancellationToken cancellation)
{
    // A clip that no longer exists yields no analysis rather than an error.
    const auto clip = clipEntry(clipID, projectID);
    if (!clip)
        co_return std::nullopt;
    const AIProviderConfig provider = selectedAIProvider(providerID, AIProviderPurpose::wordClips);
    if (!replacesExisting) {
        if (auto stored = clip->learningAnalysis(provider, explanationLanguage))
            co_return stored;
    }
    const QString apiKey = m_aiProviderSettings->apiKey(provider, true);
    // The hash of the text sent is kept so that, after the wait, a clip edited in the meantime can
    // be told apart from the one analyzed.
    const QString sourceHash = clipLearningSourceHash(clip->text);
    const LumaroLanguage language
        = explanationLanguage == LumaroLanguage::system ? LumaroLanguage::english : explanationLanguage;
    WordClipAnalysisRequest request(clipID, clip->text, sourceHash, language);
    const std::unique_ptr<AIWordClipProvider> client
        = m_aiProviderFactory(provider, apiKey, m_httpSession ? *m_httpSession : AIHttpSession::shared());

    const auto owner = project(projectID);
    const QDateTime t = wholeSecondNow();
    UsageTaskRecord record;
    record.id = QUuid::createUuid();
    record.projectID = projectID;
    record.projectNameSnapshot = owner ? owner->name : QStringLiteral("Unknown Project");
    record.clipID = clipID;
    record.clipTextSnapshot = clip->text;
    record.providerID = provider.id;
    record.providerName = provider.displayName();
    record.model = trimmed(provider.model);
    record.explanationLanguage = language;
    record.status = UsageTaskStatus::progressing;
    record.createdAt = t;
    record.updatedAt = t;
    const QUuid recordID = record.id;
    // The record goes first in the list, and it is published and persisted before the request
    // starts, so the progressing task is visible while the answer is awaited.
    m_usageRecords.prepend(record);
    publishUsageRecords();
    persistUsageRecords();

    // After the co_await, `this` may be gone. The QPointer becomes null if the store was
    // destroyed, which is checked before any member is touched.
    QPointer<ProjectStore> self(this);
    WordClipAnalysisResult result;
    QCoro::Task<WordClipAnalysisResult> analysisTask = client->analyzeClip(request, cancellation);
    try {
        result = co_await std::move(analysisTask);
    } catch (...) {
        // On a provider failure, the record is canceled only if the store still exists, and the
        // original exception propagates.
        if (self)
            self->cancelUsageRecord(recordID);
        throw;
    }
    // The store went away while waiting: nothing is left to file into.
    if (!self)
        throw CancellationError();
    // A cancelled request discards even an answer that did arrive.
    if (cancellation.isCancelled()) {
        cancelUsageRecord(recordID);
        throw CancellationError();
    }
    // The learner canceled the record while the answer was on its way; it stays canceled.
    if (!isUsageRecordProgressing(recordID))
        throw CancellationError();
    const auto current = clipEntry(clipID, projectID);
    // The clip was deleted, or its text changed while the provider worked, so the answer no longer
    // matches it and is not filed.
    if (!current || clipLearningSourceHash(current->text) != sourceHash) {
        cancelUsageRecord(recordID);
        throw LumaroError(LumaroError::Kind::failedToAnalyzeClip);
    }
    // The analysis is filed to the clip first, then the record is closed with the token usage
    // reported by the provider.
    fileAnalysis(result.analysis, clipID, projectID);
    finishUsageRecord(recordID, result.analysis, result.tokenUsage);
    co_return result.analysis;
}

// --- Speech audio -------------------------------------------------------------------------

QString ProjectStore::speechCacheKey(
    const QString& text, const AIProviderConfig& provider, std::optional<TextToSpeechLanguage> language) const
{
    // Every field that changes the audio is part of the key, so changing the voice, model, base
    // URL, provider, language or text gives another file. An absent language contributes an empty
    // part. Base URL and model are trimmed, so stray whitespace does not split the cache.
    const QStringList parts { uuidText(provider.id), trimmed(provider.baseURL), trimmed(provider.model),
        provider.normalizedVoice(), language ? rawValue(*language) : QString(), text };
    // The joined parts are hashed, so the key has a fixed shape whatever the length of the text.
    return clipLearningSourceHash(parts.join(u'|'));
}

QCoro::Task<QString> ProjectStore::generateSpeechAudio(QString text, std::optional<QUuid> providerID,
    std::optional<TextToSpeechLanguage> language, bool regenerate, bool allowsKeychainInteraction,
    CancellationToken cancellation)
{
    Q_UNUSED(allowsKeychainInteraction);
    // The trimmed text is used both for the key and the request, so "hello " and "hello" share one
    // cached file.
    const QString spoken = trimmed(text);
    if (spoken.isEmpty())
        throw LumaroError(LumaroError::Kind::failedToGenerateSpeech);

    AIProviderConfig provider;
    // An explicit id goes through selectedAIProvider and may fall back to the default
    // text-to-speech provider. Without an id, the provider configured for the language is used,
    // and there is no fallback.
    if (providerID) {
        provider = selectedAIProvider(providerID, AIProviderPurpose::textToSpeech);
    } else if (auto forLanguage = m_aiProviderSettings->textToSpeechProvider(language)) {
        provider = *forLanguage;
    } else {
        throw LumaroError(LumaroError::Kind::noAITTSProviderConfigured);
    }

    const QString key = speechCacheKey(spoken, provider, language);
    const QString extension
        = DashScopeSpeechProvider::canHandle(provider) ? QStringLiteral("wav") : QStringLiteral("mp3");
    const QString path = m_storage.speechCacheFileURL(key, extension);
    // A cache hit returns before any key is read or any request is made.
    if (!regenerate && QFileInfo::exists(path))
        co_return path;

    const QString apiKey = m_aiProviderSettings->apiKey(provider, true);
    const std::unique_ptr<AITextToSpeechProvider> client
        = m_aiSpeechProviderFactory(provider, apiKey, m_httpSession ? *m_httpSession : AIHttpSession::shared());
    // The request and the task are named before the wait: g++ 12 mishandles temporaries that live
    // across a co_await inside its expression.
    TextToSpeechRequest speechRequest { spoken, language };
    QCoro::Task<QByteArray> synthesis = client->speechAudio(std::move(speechRequest), cancellation);
    const QByteArray audio = co_await std::move(synthesis);

    // The path was composed before the wait and holds no reference to the store.
    try {
        // The folder must lie inside the storage root before anything is created or written there.
        if (!storagepaths::staysInside(QFileInfo(path).absolutePath(), m_storage.rootPath()))
            throw FileError::couldNot(QStringLiteral("saved"), path);
        createFolder(QFileInfo(path).absolutePath());
        writeFileAtomically(path, audio);
    } catch (const Error&) {
        // Any Error from the check, the folder or the write reaches the caller as a speech
        // failure.
        throw LumaroError(LumaroError::Kind::failedToGenerateSpeech);
    }
    co_return path;
}

} // namespace lumaro
