#pragma once

#include "model/ClipProject.h"
#include "playback/CommandCenter.h"
#include "playback/ProjectClipSelectionRequest.h"
#include "support/LumaroLanguage.h"
#include "ui/study/ClipEditorDraft.h"
#include "ui/study/ClipSelection.h"

#include <QObject>
#include <QPointer>
#include <QUuid>
#include <functional>
#include <optional>

class QWidget;

namespace lumaro {

class LearningAnalysisRequests;
class LearningSpeechPlayer;
class ProjectPlaybackSession;
class ProjectStore;
class PronunciationRequests;
struct LearningWordItem;

// Everything the study screen decides, without a widget: the selection kept in step with the
// playback session, the change hooks on the store and the session, the menu commands, the clip
// draft, and the analysis and pronunciation requests. The screen's widgets draw it.
class StudyScreenController : public QObject {
    Q_OBJECT
public:
    struct Inputs {
        ProjectStore* store = nullptr;
        ProjectPlaybackSession* playbackSession = nullptr;
        QUuid projectID;
        std::optional<ProjectClipSelectionRequest> clipSelectionRequest;
        bool isMainWindowFullScreen = false;
        LumaroLanguage language = LumaroLanguage::english;
        std::function<void()> openSettings;
        std::function<void()> onEditProject;
        std::function<void()> onOpenCaptionEditor;
        std::function<void(const QString&)> onShowNotification;
        // The system voice and the audio player; none: the shared one.
        LearningSpeechPlayer* speechPlayer = nullptr;
    };

    explicit StudyScreenController(const Inputs& inputs, QObject* parent = nullptr);
    ~StudyScreenController() override;

    const Inputs& inputs() const { return m_inputs; }
    ProjectStore& store() const { return *m_inputs.store; }
    ProjectPlaybackSession& session() const { return *m_inputs.playbackSession; }
    LearningAnalysisRequests& learning() const { return *m_learning; }
    PronunciationRequests& pronunciation() const { return *m_pronunciation; }

    std::optional<ClipProject> project() const;
    const ClipSelection& selection() const { return m_selection; }
    const QString& selectedClipIDString() const { return m_selection.selectedClipIDString; }
    std::optional<ClipEntry> selectedClip() const;
    bool isFullVersionSelected() const { return m_selection.isFullVersionSelected(); }

    // The workspace appeared (shown, or its project came back): sync, apply the pending
    // request, then generate a missing analysis.
    void appear();
    bool hasAppeared() const { return m_appeared; }
    void setClipSelectionRequest(const std::optional<ProjectClipSelectionRequest>& request);
    void setMainWindowFullScreen(bool fullScreen);
    void setLanguage(LumaroLanguage language);

    // Learner's choices in the contents panel and the study panel.
    void selectClip(const ClipEntry& clip);
    void selectFullVersion();
    bool moveSelection(ClipNavigationDirection direction);

    // Menu commands, observed on the default command centre while the screen is shown.
    void installCommandObservers();
    void removeCommandObservers();
    bool observesCommands() const { return !m_observers.isEmpty(); }
    // Shown, with its project the one the playback session plays.
    bool showsPlayingProject() const;
    // Why the project's media can't play, as an interface text (English key): its file is gone,
    // or the player could not open it. None while it can play, and for a project that never had
    // media (the contents panel asks for it).
    std::optional<QString> mediaNotice() const;
    // `dialogParent` anchors the open panel.
    void presentMediaImporter(QWidget* dialogParent);
    void presentCaptionImporter(QWidget* dialogParent);
    void markSelectedClip(ClipStatus status);
    void toggleAutoRepeat();
    void toggleDifficultOnly();
    void openCaptionEditorOrNotify();

    // The clip sheet.
    const std::optional<ClipEditorDraft>& clipEditorDraft() const { return m_draft; }
    ClipEditorDraft makeManualClipDraft() const;
    void presentManualClipDraft();
    void dismissClipEditor();
    void saveClipDraft(const ClipEditorDraft& draft);

    // Study panel actions.
    void speakLearningItem(const LearningWordItem& item);

Q_SIGNALS:
    // Anything the screen draws may have changed.
    void changed();
    void selectionChanged();
    void clipEditorDraftChanged();
    // The project left the store, or came back.
    void projectPresenceChanged(bool present);

private:
    // Runs the change hooks whose observed values differ from the last run.
    void evaluate();
    void rememberSignatures(const ClipProject& project);
    void sync(const ClipProject& project);
    void setDraft(const std::optional<ClipEditorDraft>& draft);
    void presentImporter(QWidget* dialogParent, const QStringList& extensions, bool media);
    LumaroLanguage language() const { return m_inputs.language; }

    Inputs m_inputs;
    ClipSelection m_selection;
    LearningAnalysisRequests* m_learning = nullptr;
    PronunciationRequests* m_pronunciation = nullptr;
    std::optional<ClipEditorDraft> m_draft;
    QList<CommandCenter::Token> m_observers;

    bool m_appeared = false;
    bool m_projectPresent = false;
    bool m_evaluating = false;
    bool m_evaluateAgain = false;
    bool m_evaluationQueued = false;
    QString m_playbackSignature;
    QString m_sessionSignature;
    QString m_learningSignature;
    std::optional<QString> m_processError;
};

// Texts of the contents panel's full-version row.
struct ContentsPanelTexts {
    // First tag trimmed, else "No media" (localized), else the media kind's name.
    static QString projectArtist(const ClipProject& project, LumaroLanguage language);
    static QString projectMetadataLine(const ClipProject& project, bool isFullVersionSelected, LumaroLanguage language);
    // learnedProgress × 100, halves away from zero.
    static int learnedPercentage(const ClipProject& project);
};

} // namespace lumaro
