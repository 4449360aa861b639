/*
 * Tracks at most one vocabulary-analysis request for the study screen and reports each state
 * change through changed(). Every public operation opens an OperationScope. When the outermost
 * scope closes after the tracked clip id went from set to empty, the automatic generation is tried
 * again, so a finished or cancelled request can lead to the next missing analysis. A start records
 * the attempt key, gives the request a fresh id and token, and runs a coroutine on the store.
 * complete() accepts a result only while that id is still m_requestID, and each error carries the
 * clip that errorFor shows it under.
 */
#include "ui/study/LearningAnalysisRequests.h"

#include "ai/AIProviderSettingsStore.h"
#include "model/AIProviderConfig.h"
#include "model/ClipLearningAnalysis.h"
#include "store/ProjectStore.h"
#include "support/Error.h"
#include "support/RawEnum.h"
#include "support/Uuid.h"
#include "ui/l10n/LumaroLocalization.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QStringList>

namespace lumaro {

namespace {

} // namespace

LearningAnalysisRequests::LearningAnalysisRequests(ProjectStore& store, Context context, QObject* parent)
    : QObject(parent)
    , m_store(store)
    , m_context(std::move(context))
{
}

LearningAnalysisRequests::~LearningAnalysisRequests()
{
    // A request still running when the screen goes (the learner opened the library or the usage
    // history) finishes into the store: the answer is kept, and the usage history can still
    // cancel it. Only its completion no longer reaches this object (the coroutine holds a
    // QPointer).
    m_requestID.reset();
}

bool LearningAnalysisRequests::isGenerating(const std::optional<ClipEntry>& selectedClip) const
{
    // Both sides are compared as optionals: with no request in flight m_clipID is empty and never
    // equals a clip's id.
    return selectedClip && m_clipID == std::optional<QUuid>(selectedClip->id);
}

QString LearningAnalysisRequests::errorFor(const std::optional<ClipEntry>& selectedClip) const
{
    if (m_error.isEmpty())
        return {};
    // A message stored without a clip shows whatever is selected, even nothing; a message tied to
    // a clip hides once another clip, or none, is selected.
    if (m_errorClipID && (!selectedClip || selectedClip->id != *m_errorClipID))
        return {};
    return m_error;
}

// The fields are clip id, source hash, the word-clips provider's id, its trimmed model and the
// effective language, joined with '|'. With no provider the two provider fields are empty, so a
// change of clip text, provider, model or language gives a different string.
QString LearningAnalysisRequests::signatureFields(const QString& clipID, const QString& hash) const
{
    const auto provider = m_store.aiProviderSettings().defaultProvider(AIProviderPurpose::wordClips);
    // Without a language callback the fields fall back to English.
    const LumaroLanguage language = m_context.language ? m_context.language() : LumaroLanguage::english;
    return QStringList { clipID, hash, provider ? uuidText(provider->id) : QString(),
        provider ? provider->model.trimmed() : QString(), rawValue(effectiveLanguage(language)) }
        .join(QLatin1Char('|'));
}

QString LearningAnalysisRequests::learningSignature(const ClipProject& project) const
{
    const auto clip = m_context.selectedClip(project);
    // With no selected clip the first two fields are empty, so the signature still follows
    // provider and language changes.
    return clip ? signatureFields(uuidText(clip->id), clipLearningSourceHash(clip->text))
                : signatureFields(QString(), QString());
}

QString LearningAnalysisRequests::autoGenerationKey(const ClipEntry& clip) const
{
    // This is the same string as the signature for that clip. It keys m_attemptKeys, so each text,
    // provider, model and language is tried automatically at most once.
    return signatureFields(uuidText(clip.id), clipLearningSourceHash(clip.text));
}

void LearningAnalysisRequests::autoGenerateMissingLearningAnalysis()
{
    const OperationScope scope(*this);
    const auto project = m_context.project();
    if (!project)
        return;
    const auto clip = m_context.selectedClip(*project);
    if (!clip || m_context.isFullVersionSelected())
        return;
    const auto provider = m_store.aiProviderSettings().defaultProvider(AIProviderPurpose::wordClips);
    // A set m_clipID means a request is in flight, and the automatic path never supersedes it.
    if (!provider || m_clipID)
        return;
    // This combination was already tried, whether it finished, failed or was cancelled.
    if (m_attemptKeys.contains(autoGenerationKey(*clip)))
        return;
    // An older credential format returns here, before the credential gate in
    // generateLearningAnalysis, so the automatic path raises no message about it.
    if (provider->credentialStorageVersion < AIProviderConfig::currentCredentialStorageVersion)
        return;
    const LumaroLanguage language = m_context.language();
    // An analysis already stored for this provider and language means nothing is missing.
    if (clip->learningAnalysis(*provider, language))
        return;
    generateLearningAnalysis(false, false);
}

bool LearningAnalysisRequests::ensureProviderCredentialIsReadyForLearningGeneration(
    bool opensSettingsForCredentialReentry)
{
    const auto provider = m_store.aiProviderSettings().defaultProvider(AIProviderPurpose::wordClips);
    // Only stored credential versions of 2 or lower stop the request; having no provider passes as
    // well.
    if (!provider || provider->credentialStorageVersion > 2)
        return true;
    const OperationScope scope(*this);
    // Any request in flight is cancelled and forgotten, so its completion is ignored and the
    // message below is the one left standing.
    cancelTask();
    m_requestID.reset();
    setClipID(std::nullopt);
    std::optional<QUuid> clipID;
    if (const auto project = m_context.project()) {
        if (const auto clip = m_context.selectedClip(*project))
            clipID = clip->id;
    }
    // The message is tied to the selected clip, if there is one, so errorFor shows it only under
    // that clip.
    setError(
        format(m_context.language(), "Current API: %@ needs an updated API key.", { provider->displayName() }), clipID);
    if (opensSettingsForCredentialReentry && m_context.openSettings)
        m_context.openSettings();
    return false;
}

void LearningAnalysisRequests::generateLearningAnalysis(bool regenerate, bool opensSettingsForCredentialReentry)
{
    const OperationScope scope(*this);
    const auto project = m_context.project();
    if (!project)
        return;
    const auto clip = m_context.selectedClip(*project);
    if (!clip)
        return;
    if (!ensureProviderCredentialIsReadyForLearningGeneration(opensSettingsForCredentialReentry))
        return;
    // Every request records its clip's attempt, so a cancelled one is not started again at once.
    m_attemptKeys.insert(autoGenerationKey(*clip));
    // Each request gets a fresh id, and complete ignores any completion that carries an older one.
    const QUuid requestID = QUuid::createUuid();
    // This is set directly rather than through setClipID, so no idle hook is armed; the changed()
    // below reports the new state.
    m_clipID = clip->id;
    m_requestID = requestID;
    setError(QString(), std::nullopt);
    // The earlier token is cancelled only after m_requestID names the new request, so the old
    // request's completion no longer matches and cannot clear the new state.
    cancelTask();
    CancellationToken token;
    m_task = token;
    Q_EMIT changed();
    run(project->id, clip->id, requestID, regenerate, token);
}

void LearningAnalysisRequests::run(
    QUuid projectID, QUuid clipID, QUuid requestID, bool regenerate, CancellationToken token)
{
    // Started and left to run; the QPointer check after the await keeps a late answer away
    // from a screen that is gone.
    auto task
        = [](QPointer<LearningAnalysisRequests> self, ProjectStore* store, QUuid projectID, QUuid clipID,
              QUuid requestID, bool regenerate, LumaroLanguage language, CancellationToken token) -> QCoro::Task<void> {
        try {
            // regenerate chooses between the store's regenerate and generate calls; both take the
            // same arguments.
            if (regenerate) {
                auto request = store->regenerateAnalysis(clipID, projectID, std::nullopt, language, false, token);
                co_await request;
            } else {
                auto request = store->generateAnalysis(clipID, projectID, std::nullopt, language, false, token);
                co_await request;
            }
        } catch (const CancellationError&) {
            // A cancellation completes as cancelled and clears the state without a message; any
            // other std::exception becomes the error shown under the clip.
            if (self)
                self->complete(clipID, requestID, nullptr, true);
            co_return;
        } catch (const std::exception& error) {
            if (self)
                self->complete(clipID, requestID, &error, false);
            co_return;
        }
        if (self)
            self->complete(clipID, requestID, nullptr, false);
    };
    // The lambda captures nothing and receives everything as parameters, which a coroutine copies
    // into its frame; captured state would live in the lambda object, which is gone when run
    // returns. The language is read once here, so the request keeps it even if the learner
    // switches language while it runs.
    auto started = task(QPointer<LearningAnalysisRequests>(this), &m_store, projectID, clipID, requestID, regenerate,
        m_context.language(), token);
    Q_UNUSED(started);
}

void LearningAnalysisRequests::complete(
    const QUuid& clipID, const QUuid& requestID, const std::exception* error, bool cancelled)
{
    // Only the current request may write its result; one superseded by a newer start, or forgotten
    // by a cancellation, returns here.
    if (m_requestID != std::optional<QUuid>(requestID))
        return;
    const OperationScope scope(*this);
    m_task.reset();
    m_requestID.reset();
    // Clearing the clip arms the idle hook, so when this scope closes the automatic generation
    // looks for the next missing analysis.
    setClipID(std::nullopt);
    if (error && !cancelled)
        setError(formattedError(m_context.language(), "Couldn’t generate vocabulary analysis. %@", *error), clipID);
}

void LearningAnalysisRequests::cancelLearningGeneration()
{
    if (!m_clipID)
        return;
    const OperationScope scope(*this);
    // The id is copied first, because the calls below may change m_clipID.
    const QUuid clipID = *m_clipID;
    cancelTask();
    // Forgetting the request id makes the eventual cancelled completion return early in complete.
    m_requestID.reset();
    // The store's in-progress usage record for this project and clip is cancelled as well, but
    // only while the project still exists.
    if (const auto project = m_context.project())
        m_store.cancelProgressingUsageRecord(project->id, clipID);
    setError(QString(), std::nullopt);
    // The clip is cleared only while it still names the cancelled one. The idle hook then runs,
    // but the attempt key recorded at the start keeps this same clip from restarting.
    if (m_clipID == std::optional<QUuid>(clipID))
        setClipID(std::nullopt);
}

void LearningAnalysisRequests::learningSignatureChanged()
{
    const OperationScope scope(*this);
    setError(QString(), std::nullopt);
    autoGenerateMissingLearningAnalysis();
}

void LearningAnalysisRequests::cancelTask()
{
    if (!m_task)
        return;
    // The member is emptied before cancel(), so anything the cancellation sets off finds no task
    // left to cancel again.
    const CancellationToken token = *m_task;
    m_task.reset();
    token.cancel();
}

void LearningAnalysisRequests::setClipID(const std::optional<QUuid>& id)
{
    if (m_clipID == id)
        return;
    // Only a change from a clip to none counts as becoming idle; replacing one clip with another
    // does not.
    if (m_clipID && !id)
        m_becameIdle = true;
    m_clipID = id;
    Q_EMIT changed();
}

void LearningAnalysisRequests::setError(const QString& message, const std::optional<QUuid>& clipID)
{
    if (m_error == message && m_errorClipID == clipID)
        return;
    m_error = message;
    // An empty message never keeps a clip id, so errorFor's first check covers every cleared
    // error.
    m_errorClipID = message.isEmpty() ? std::nullopt : clipID;
    Q_EMIT changed();
}

LearningAnalysisRequests::OperationScope::OperationScope(LearningAnalysisRequests& owner)
    : owner(owner)
{
    // Nested operations, such as generateLearningAnalysis inside the automatic generation inside
    // another operation, only raise the depth.
    ++owner.m_depth;
}

LearningAnalysisRequests::OperationScope::~OperationScope()
{
    // The idle hook runs after the outermost operation has written all its state, as a change
    // handler would.
    if (--owner.m_depth > 0 || !owner.m_becameIdle)
        return;
    // The flag is cleared before the call, so the scope that the started generation opens closes
    // at depth 0 without running the hook again.
    owner.m_becameIdle = false;
    owner.autoGenerateMissingLearningAnalysis();
}

} // namespace lumaro
