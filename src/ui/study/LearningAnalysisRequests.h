#pragma once

#include "model/ClipEntry.h"
#include "model/ClipProject.h"
#include "support/CancellationToken.h"
#include "support/LumaroLanguage.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>
#include <functional>
#include <optional>

namespace lumaro {

class ProjectStore;

// The study screen's vocabulary-analysis requests: the automatic generation with its guards and
// attempt keys, the credential gate, and the start, completion and cancellation of the one
// request it tracks. A newer request supersedes an older one; only the request whose id is
// still current may write the state.
class LearningAnalysisRequests : public QObject {
    Q_OBJECT
public:
    struct Context {
        // The screen's project (none: gone from the store) and its selected clip.
        std::function<std::optional<ClipProject>()> project;
        std::function<std::optional<ClipEntry>(const ClipProject&)> selectedClip;
        std::function<bool()> isFullVersionSelected;
        std::function<LumaroLanguage()> language;
        std::function<void()> openSettings;
    };

    LearningAnalysisRequests(ProjectStore& store, Context context, QObject* parent = nullptr);
    ~LearningAnalysisRequests() override;

    const std::optional<QUuid>& learningGenerationClipID() const { return m_clipID; }
    const std::optional<QUuid>& learningGenerationRequestID() const { return m_requestID; }
    const QString& learningGenerationError() const { return m_error; }
    const QSet<QString>& autoGenerationAttemptKeys() const { return m_attemptKeys; }

    // What the study panel shows for the selected clip: generating only for the clip being
    // analysed, and a message only under the clip it belongs to.
    bool isGenerating(const std::optional<ClipEntry>& selectedClip) const;
    QString errorFor(const std::optional<ClipEntry>& selectedClip) const;

    QString learningSignature(const ClipProject& project) const;
    QString autoGenerationKey(const ClipEntry& clip) const;

    void autoGenerateMissingLearningAnalysis();
    bool ensureProviderCredentialIsReadyForLearningGeneration(bool opensSettingsForCredentialReentry);
    void generateLearningAnalysis(bool regenerate, bool opensSettingsForCredentialReentry);
    void cancelLearningGeneration();
    // The learning signature changed: the message goes, then the automatic generation runs.
    void learningSignatureChanged();

Q_SIGNALS:
    void changed();

private:
    QString signatureFields(const QString& clipID, const QString& hash) const;
    void setClipID(const std::optional<QUuid>& id);
    void setError(const QString& message, const std::optional<QUuid>& clipID);
    void cancelTask();
    // Runs the automatic generation once the outermost operation has left the running state.
    struct OperationScope {
        explicit OperationScope(LearningAnalysisRequests& owner);
        ~OperationScope();
        LearningAnalysisRequests& owner;
    };
    void run(QUuid projectID, QUuid clipID, QUuid requestID, bool regenerate, CancellationToken token);
    void complete(const QUuid& clipID, const QUuid& requestID, const std::exception* error, bool cancelled);

    ProjectStore& m_store;
    Context m_context;
    std::optional<QUuid> m_clipID;
    std::optional<QUuid> m_requestID;
    std::optional<CancellationToken> m_task;
    QString m_error;
    std::optional<QUuid> m_errorClipID;
    QSet<QString> m_attemptKeys;
    bool m_becameIdle = false;
    int m_depth = 0;
};

} // namespace lumaro
