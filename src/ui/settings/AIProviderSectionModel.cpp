/*
 * Holds the AI providers section's interface state and turns the section's button actions into
 * calls on the settings store. Every action ends by writing the single status line through
 * `report`, which emits `changed`. The store's `providersChanged` is forwarded as `changed` as
 * well. Editing runs `beginAdding` or `beginEditing`, then `saveProviderDraft`, then `endEditing`.
 * Deletion is two steps, through `m_pendingDeletion`. Connection tests run as detached coroutines
 * that share the model's cancellation token; the destructor cancels that token.
 */
#include "ui/settings/AIProviderSectionModel.h"

#include "ai/AIHttpSession.h"
#include "ai/AIProviderSettingsStore.h"
#include "ui/l10n/LocalizedNames.h"
#include "ui/l10n/LumaroLocalization.h"
#include "ui/settings/AIProviderSettingsText.h"

#include <QPointer>

namespace lumaro {

namespace {

// One format key serves save, delete and test failures; `%@` takes the error's text.
const char* const failureKey = "Couldn’t complete this action. %@";

} // namespace

AIProviderSectionModel::AIProviderSectionModel(
    AIProviderSettingsStore& store, std::function<LumaroLanguage()> language, QObject* parent)
    : QObject(parent)
    , m_store(store)
    , m_language(std::move(language))
{
    // Store changes are forwarded so that views listening only to this model still refresh.
    connect(&m_store, &AIProviderSettingsStore::providersChanged, this, &AIProviderSectionModel::changed);
}

AIProviderSectionModel::~AIProviderSectionModel()
{
    // Running tests see the cancellation after their await and return without touching the
    // destroyed model.
    m_cancellation.cancel();
}

// All three status fields change together, followed by a single `changed`, so a view never sees a
// message paired with another message's kind.
void AIProviderSectionModel::report(
    LumaroNotificationKind kind, const QString& message, std::optional<QUuid> providerID)
{
    m_kind = kind;
    m_message = message;
    m_messageProviderID = providerID;
    Q_EMIT changed();
}

QString AIProviderSectionModel::maskedKey(const QString& message, const AIProviderConfig& provider)
{
    // The clients mask the key in what a service says; this also covers any other path.
    try {
        // Reading the stored key can throw; the message is then returned as it is rather than
        // losing the failure text.
        return maskingAPIKey(message, m_store.apiKey(provider));
    } catch (...) {
        return message;
    }
}

QString AIProviderSectionModel::failureMessage(const std::exception& error) const
{
    return formattedError(m_language(), failureKey, error);
}

void AIProviderSectionModel::beginAdding(AIProviderPurpose purpose)
{
    // When the store allows no further provider for the purpose, no draft opens and no signal is
    // sent.
    if (!m_store.canAddProvider(purpose))
        return;
    m_editorDraft = AIProviderEditorDraft::forPurpose(purpose);
    Q_EMIT changed();
}

void AIProviderSectionModel::beginEditing(const AIProviderConfig& provider)
{
    // Replaces any draft already open.
    m_editorDraft = AIProviderEditorDraft::forProvider(provider);
    Q_EMIT changed();
}

void AIProviderSectionModel::endEditing()
{
    // No signal is sent when no sheet is open.
    if (!m_editorDraft)
        return;
    m_editorDraft.reset();
    Q_EMIT changed();
}

std::optional<QString> AIProviderSectionModel::saveProviderDraft(const AIProviderEditorDraft& draft)
{
    // The language is read once, so every message from one save uses the same language.
    const LumaroLanguage language = m_language();
    try {
        // The first input problem is thrown before the store is touched, so an unusable draft
        // changes nothing.
        if (const auto problem = providerInputProblem(draft))
            throw *problem;
        // Both a missing `providerID` and an id the store no longer holds give no stored provider;
        // either way the draft is added as new.
        const auto stored = draft.providerID ? m_store.provider(*draft.providerID) : std::nullopt;
        if (stored) {
            // Starts from the stored copy, so its id and any fields the draft doesn't hold are
            // kept.
            AIProviderConfig updated = *stored;
            updated.name = draft.name;
            updated.baseURL = draft.baseURL;
            updated.model = draft.model;
            updated.purpose = draft.purpose;
            updated.voice = draft.voice;
            updated.ttsLanguages = draft.ttsLanguages;
            updated.isDefault = draft.isDefault;
            // The draft's key may be empty, which means the stored key is kept.
            m_store.updateProvider(updated, draft.apiKey);
            report(LumaroNotificationKind::success, format(language, "%@ updated.", { updated.displayName() }),
                stored->id);
            return std::nullopt;
        }
        // A new provider, or one deleted while its sheet was open: it is added afresh.
        const QUuid id = m_store.addProvider(draft.name, draft.baseURL, draft.model, draft.purpose, draft.voice,
            draft.ttsLanguages, draft.apiKey, draft.isDefault);
        // Success is reported only when the store returns the new provider; otherwise no message
        // is shown, yet the save still counts as successful.
        if (const auto added = m_store.provider(id))
            report(LumaroNotificationKind::success, format(language, "%@ added.", { added->displayName() }), id);
        return std::nullopt;
    } catch (const std::exception& error) {
        // The key the learner typed is masked out before the message appears in the sheet or the
        // status line.
        const QString message = maskingAPIKey(failureMessage(error), draft.apiKey);
        report(LumaroNotificationKind::error, message, draft.providerID);
        return message;
    }
}

void AIProviderSectionModel::requestDeletion(const AIProviderConfig& provider)
{
    // Holds a copy of the row's provider, replacing any earlier request.
    m_pendingDeletion = provider;
    Q_EMIT changed();
}

void AIProviderSectionModel::cancelDeletion()
{
    if (!m_pendingDeletion)
        return;
    m_pendingDeletion.reset();
    Q_EMIT changed();
}

void AIProviderSectionModel::confirmDeletion()
{
    if (!m_pendingDeletion)
        return;
    // The request is copied and cleared before deleting, so the confirmation sheet closes even if
    // the deletion fails.
    const AIProviderConfig provider = *m_pendingDeletion;
    m_pendingDeletion.reset();
    deleteProvider(provider);
}

void AIProviderSectionModel::deleteProvider(const AIProviderConfig& provider)
{
    m_messageProviderID = provider.id;
    try {
        m_store.deleteProvider(provider.id);
        // The success message names no provider, since that provider's row is gone.
        report(LumaroNotificationKind::success, format(m_language(), "%@ deleted.", { provider.displayName() }),
            std::nullopt);
    } catch (const std::exception& error) {
        report(LumaroNotificationKind::error, failureMessage(error), provider.id);
    }
}

void AIProviderSectionModel::makeDefault(const AIProviderConfig& provider, AIProviderPurpose purpose)
{
    m_store.setDefaultProvider(provider.id, purpose);
    const LumaroLanguage language = m_language();
    report(LumaroNotificationKind::success,
        format(language, "%@ is now your default %@ provider.",
            { provider.displayName(), lowerCasedPurposeName(purpose, language) }),
        provider.id);
}

void AIProviderSectionModel::testProvider(const AIProviderConfig& provider)
{
    // The marker is set before `report` emits `changed`, so the rebuilt row already shows its
    // spinner.
    m_testingProviderID = provider.id;
    report(
        LumaroNotificationKind::warning, format(m_language(), "Testing %@…", { provider.displayName() }), provider.id);
    // The task runs on by itself; it only touches this model after checking that it still exists.
    QCoro::Task<void> task = runTest(provider);
    Q_UNUSED(task);
}

QCoro::Task<void> AIProviderSectionModel::runTest(AIProviderConfig provider)
{
    // Becomes null if the model is destroyed while the test is awaited.
    QPointer<AIProviderSectionModel> self(this);
    // The token is held in the coroutine frame, so it can still be read after the model is gone.
    const CancellationToken cancellation = m_cancellation;
    // The failure is kept and handled only after the liveness check, because turning it into a
    // message needs the model.
    std::exception_ptr failure;
    try {
        QCoro::Task<void> test = m_store.testConnection(provider, cancellation);
        co_await std::move(test);
    } catch (...) {
        failure = std::current_exception();
    }
    // The panel may have closed meanwhile: then the result has nowhere to go.
    if (!self || cancellation.isCancelled())
        co_return;
    // Only this test's own marker is cleared: a later test of another provider keeps its spinner.
    if (m_testingProviderID == provider.id)
        m_testingProviderID.reset();
    // The language is read when the result arrives, not when the test started.
    const LumaroLanguage language = m_language();
    if (!failure) {
        // The status fields are set directly rather than through `report`, which leaves the
        // message's provider id as it stands.
        m_kind = LumaroNotificationKind::success;
        m_message = format(language, "%@ connected successfully.", { provider.displayName() });
    } else {
        m_kind = LumaroNotificationKind::error;
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& error) {
            // The failure text is masked with the provider's stored key.
            m_message = maskedKey(failureMessage(error), provider);
        } catch (...) {
            // An exception that is not a `std::exception` still yields the failure text, with an
            // empty detail.
            m_message = format(language, failureKey, { QString() });
        }
    }
    // `changed` comes first, so listeners of `testFinished` already see the final status.
    Q_EMIT changed();
    Q_EMIT testFinished(provider.id);
}

} // namespace lumaro
