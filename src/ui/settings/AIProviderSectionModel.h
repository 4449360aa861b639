#pragma once

#include "model/AIProviderConfig.h"
#include "support/CancellationToken.h"
#include "support/LumaroLanguage.h"
#include "ui/kit/Toast.h"
#include "ui/settings/AIProviderEditorDraft.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QUuid>
#include <functional>
#include <optional>

namespace lumaro {

class AIProviderSettingsStore;

// The state and operations of the AI providers section: which sheet is open, which test runs,
// and the one status line that reports the outcome of every operation. Every change goes through
// the shared provider settings store. GUI thread only.
class AIProviderSectionModel : public QObject {
    Q_OBJECT
public:
    // `language` gives the interface language at the moment a message is written.
    AIProviderSectionModel(
        AIProviderSettingsStore& store, std::function<LumaroLanguage()> language, QObject* parent = nullptr);
    // A test still running is cancelled; its result is dropped.
    ~AIProviderSectionModel() override;

    AIProviderSettingsStore& store() const { return m_store; }

    const QString& providerOperationMessage() const { return m_message; }
    LumaroNotificationKind providerOperationMessageKind() const { return m_kind; }
    const std::optional<QUuid>& providerOperationProviderID() const { return m_messageProviderID; }
    const std::optional<AIProviderEditorDraft>& providerEditorDraft() const { return m_editorDraft; }
    const std::optional<AIProviderConfig>& providerPendingDeletion() const { return m_pendingDeletion; }
    const std::optional<QUuid>& testingProviderID() const { return m_testingProviderID; }
    // Whether the panel's own Escape handling is on: no sheet of this section is shown.
    bool isEscapeEnabled() const { return !m_editorDraft && !m_pendingDeletion; }

    // The add button: a new draft of the purpose, when another provider may be added.
    void beginAdding(AIProviderPurpose purpose);
    // A row's edit button.
    void beginEditing(const AIProviderConfig& provider);
    // The editor sheet went away, saved or not.
    void endEditing();

    // Saves the sheet's normalised draft: nothing when it succeeded, else the message to show in
    // the sheet (also written to the status line).
    std::optional<QString> saveProviderDraft(const AIProviderEditorDraft& draft);

    // A row's delete button asks first; the sheet's Cancel forgets it, Delete deletes.
    void requestDeletion(const AIProviderConfig& provider);
    void cancelDeletion();
    void confirmDeletion();
    void deleteProvider(const AIProviderConfig& provider);

    void makeDefault(const AIProviderConfig& provider, AIProviderPurpose purpose);

    // Starts the connection test of the row's copy of the provider and returns at once.
    void testProvider(const AIProviderConfig& provider);

Q_SIGNALS:
    // Any of the state above changed.
    void changed();
    // A connection test ended (its result is already in the status line).
    void testFinished(const QUuid& providerID);

private:
    QCoro::Task<void> runTest(AIProviderConfig provider);
    void report(LumaroNotificationKind kind, const QString& message, std::optional<QUuid> providerID);
    QString failureMessage(const std::exception& error) const;
    QString maskedKey(const QString& message, const AIProviderConfig& provider);

    AIProviderSettingsStore& m_store;
    std::function<LumaroLanguage()> m_language;
    CancellationToken m_cancellation;
    QString m_message;
    LumaroNotificationKind m_kind = LumaroNotificationKind::success;
    std::optional<QUuid> m_messageProviderID;
    std::optional<AIProviderEditorDraft> m_editorDraft;
    std::optional<AIProviderConfig> m_pendingDeletion;
    std::optional<QUuid> m_testingProviderID;
};

} // namespace lumaro
