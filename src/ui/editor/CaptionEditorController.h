#pragma once

#include "captions/CaptionDraftSegment.h"
#include "captions/CaptionEditorHistory.h"
#include "captions/CaptionEditorSelectionRules.h"
#include "captions/CaptionTimelineInteraction.h"
#include "model/ProjectEnums.h"
#include "store/ProjectStore.h"
#include "store/StoreFileFailure.h"
#include "support/LumaroLanguage.h"
#include "ui/kit/LumaroStyle.h"
#include "ui/kit/Toast.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUuid>
#include <memory>
#include <optional>

namespace lumaro {

class CaptionEditorAudioController;
class DelayScheduler;
class ScheduledTask;
class ClipList;
struct ClipProject;

enum class CaptionEditorMessageKind { status, warning, error };

// The state and commands of one caption-editor window, without any widget: the draft with its selection and
// undo history, validation and saving, imports, notices, and the playback routing of the window. Every effective
// edit is one undo step. The widgets draw it and call its commands.
class CaptionEditorController : public QObject, public CaptionTimelineInteractionHost {
    Q_OBJECT
public:
    static constexpr double minimumTimelineDuration = 30;
    static constexpr double timelineTail = 8;
    static constexpr int notificationDurationMs = 2400;

    // `store`, `audio` and `scheduler` are not owned and must outlive the controller. No scheduler:
    // Qt timers.
    CaptionEditorController(ProjectStore* store, const QUuid& projectID, CaptionEditorAudioController* audio,
        LumaroLanguage language, QObject* parent = nullptr, DelayScheduler* scheduler = nullptr);
    ~CaptionEditorController() override;

    // State.
    const QUuid& projectID() const { return m_projectID; }
    LumaroLanguage language() const { return m_language; }
    // The interface language changed: texts made from now on use it, and the views relabel themselves.
    void setLanguage(LumaroLanguage language);
    CaptionEditorAudioController* audio() const { return m_audio; }
    const QList<CaptionDraftSegment>& segments() const { return m_segments; }
    const QList<CaptionDraftSegment>& savedSegments() const { return m_savedSegments; }
    // The Han forms the lines call for (kana in any line: Japanese). Kept with the lines and found
    // again only when a line's text changes, never per paint.
    std::optional<LumaroStyle::HanForms> hanForms() const { return m_hanForms; }
    const std::optional<QUuid>& selectedSegmentID() const { return m_selectedSegmentID; }
    const QSet<QUuid>& selectedSegmentIDs() const { return m_selectedSegmentIDs; }
    const std::optional<QUuid>& selectionAnchorSegmentID() const { return m_anchor; }
    const CaptionEditorHistory& history() const { return m_history; }
    const QString& errorMessage() const { return m_errorMessage; }
    const QString& notificationMessage() const { return m_notificationMessage; }
    LumaroNotificationKind notificationKind() const { return m_notificationKind; }
    double zoomScale() const { return m_zoomScale; }
    void setZoomScale(double zoom);
    bool hasLoadedDraft() const { return m_hasLoadedDraft; }
    int selectedSegmentListRevealRequest() const { return m_listRevealRequest; }
    int selectedTimelineRevealRequest() const { return m_timelineRevealRequest; }

    // Derived values.
    double timelineDuration() const;
    bool canMoveSelectedSegmentUp() const;
    bool canMoveSelectedSegmentDown() const;
    bool canMergeSelectedSegments() const;
    std::optional<CaptionDraftSegment> selectedPlaybackSegment() const;
    bool hasUnsavedChanges() const { return m_segments != m_savedSegments; }
    std::optional<QString> validationMessage() const;
    bool canSave() const { return !validationMessage().has_value(); }
    QString editorStatusMessage() const;
    CaptionEditorMessageKind editorStatusMessageKind() const;
    CaptionEditorSnapshot currentSnapshot() const;

    // Draft lifecycle.
    // Once per controller: the caption file (sorted by playback time), else the clips, else empty.
    void loadInitialDraftIfNeeded(const ClipProject& project);
    void selectFirstSegment();

    // Editing commands.
    void addSegmentAtPlayhead();
    void splitSelectedSegment();
    void mergeSelectedSegments();
    void moveSelectedSegment(int offset);
    void deleteSelectedSegment();
    void placeSegmentOnTimeline(const QUuid& id, double seconds);
    void undoCaptionEdit();
    void redoCaptionEdit();
    void updateSelectedSegment(qsizetype position, const CaptionDraftSegment& segment);
    // Writes through the primary caption: the caption found anew by its id; nothing without one.
    void updatePrimarySegment(const CaptionDraftSegment& segment);
    void recordUndoSnapshot();
    // The timeline's draft binding: stores the list, then sorts it and repairs the selection.
    void setSegmentsFromTimeline(const QList<CaptionDraftSegment>& segments);

    // Selection.
    // A click on a list row (or a bar): the click rule, then the window's normalisation.
    CaptionEditorSelectionSync clickSegment(const QUuid& id, Qt::KeyboardModifiers modifiers);
    // Shift with a key in the list: the selection runs from the anchor to `id`, which becomes primary.
    void extendSelection(const QUuid& id);
    // Ctrl+A: every caption; `current` (the caption the keyboard is on) stays primary.
    void selectAllSegments(const std::optional<QUuid>& current);
    // Any other change of the selected set, normalised against the window's anchor.
    void setSelectedSegmentIDs(const QSet<QUuid>& ids);
    void requestListReveal();
    void requestTimelineReveal();

    // Saving and imports. Each returns whether it took effect. A save is handed to the store at once; its outcome
    // comes once the project list is on disk (saveFinished), and until then the draft counts as unsaved. Every
    // save writes the draft, also one that equals what was written before (the project's clips may have changed
    // since). Saves asked for while one is under way become one save of the latest draft, handed over once that
    // one has landed. An import made while a save is written takes the draft once it has landed.
    bool saveToProject();
    bool isSaving() const { return m_pendingSave.has_value() || m_queuedSave.has_value(); }
    // The project's captions changed under the draft (an import or a run landed, Remove Subtitles) while it
    // had unsaved changes: it says so, and a save asks first (saveNeedsConfirmation) rather than replace
    // captions the learner has not seen. A draft without unsaved changes takes up the new lines instead.
    bool captionsChangedUnderDraft() const { return m_captionsChangedUnderDraft; }
    // The learner's yes to that question: the save replaces the project's newer captions.
    bool saveReplacingNewerCaptions();
    bool importPlainText(const QString& text);
    bool importPlainTextFile(const QString& path);
    bool importTimedCaptionFile(const QString& path);
    // An open panel that failed, as "Couldn’t update captions. %@".
    void reportImportFailure(const std::exception& error);

    void showCaptionEditorNotification(const QString& message, LumaroNotificationKind kind);

    // Playback.
    void toggleSelectedSegmentPlayback();
    void pauseAudio();
    void publishCaptionEditorPlaybackState();
    void publishInactiveCaptionEditorPlaybackState();

    // Timeline host.
    CaptionEditorSelectionSync selectSegment(const QUuid& id, Qt::KeyboardModifiers modifiers) override;
    CaptionEditorSelectionSync activateSegmentWithinExistingSelection(const QUuid& id) override;
    CaptionEditorSelectionSync selectMarquee(const QSet<QUuid>& ids) override;
    void updateTiming(const QUuid& id, double startTime, double endTime) override;
    void setTimelineSegments(const QList<CaptionDraftSegment>& segments) override;
    void seek(double seconds) override;
    void segmentDragStarted() override;
    void segmentInteractionEnded() override;

Q_SIGNALS:
    void segmentsChanged();
    void selectionChanged();
    void historyChanged();
    void statusChanged();
    void languageChanged();
    void notificationChanged();
    void zoomScaleChanged(double zoom);
    void listRevealRequested();
    void timelineRevealRequested();
    // The outcome of a save, once it is known.
    void saveFinished(bool saved);
    // A save waits for the learner to confirm that it replaces the project's newer captions.
    void saveNeedsConfirmation();

private:
    std::optional<QString> validate() const;
    bool showsErrorMessage() const;
    class ChangeScope;
    friend class ChangeScope;

    QString text(const char* english) const;
    void reindexSegments();
    QSet<QUuid> freelyTimedSegments() const { return freelyTimedSegments(m_segments); }
    QSet<QUuid> freelyTimedSegments(const QList<CaptionDraftSegment>& segments) const;
    // `saved`: the draft as saved, in the order of `lineClips`; `kindsBefore`: the project's clips before
    // the save, each with whether it was made by hand; `draftClipIDs`: the clips the draft stood for then.
    void takeSavedClips(QList<CaptionDraftSegment>& saved, const QList<QUuid>& lineClips,
        const QHash<QUuid, bool>& kindsBefore, const QList<QUuid>& draftClipIDs);
    // What a save took away became, followed through later saves: the clip it lives on in, or none.
    QUuid savedInto(QUuid id) const;
    // Lines that come without clips (an import), each standing for the clips a run would give it, a
    // clip made by hand shown as the open shows it.
    QList<CaptionDraftSegment> withClipsOfProject(QList<CaptionDraftSegment> segments);
    static QSet<QUuid> handMadeClipsOf(const ClipProject& project);
    void restoreSnapshot(const CaptionEditorSnapshot& snapshot);
    void selectAlone(const QUuid& id);
    qsizetype positionOf(const QUuid& id) const;
    void setError(const QString& message);
    bool replaceDraft(const QList<CaptionDraftSegment>& segments, bool sort, const char* notice);
    void recordPendingDragSnapshot();
    void projectsSaveLanded(quint64 generation, const std::optional<StoreFileFailure>& failure);
    // What the project's captions are now, to tell when they change under the draft.
    struct CaptionsSignature {
        std::optional<QString> captionFilePath;
        std::optional<CaptionFileType> captionFileType;
        std::optional<QString> clipsCaptionHash;
        bool operator==(const CaptionsSignature&) const = default;
    };
    static CaptionsSignature captionsSignature(const ClipProject& project);
    // The lines a draft of the project is made of now: its caption file's, else its clips' (each line
    // with the clips it stands for); `notice` what the learner is told, `ofCaptionFile` whether they are
    // the file's.
    static QList<CaptionDraftSegment> draftOf(
        const ClipProject& project, const char*& notice, bool* ofCaptionFile = nullptr);
    // The draft starts again from `lines` of `project`, as saved and with no undo history.
    void takeUpDraft(const ClipProject& project, const QList<CaptionDraftSegment>& lines, const char* notice);
    // After the project changed: a draft without unsaved changes takes up the project's new captions, one with
    // them says so.
    void followProject();
    // The save itself, asking nothing.
    bool save();
    // Hands `draft` (valid) to the store.
    bool handOver(const QList<CaptionDraftSegment>& draft);
    // The save asked for while another was written, once that one has landed.
    void saveQueued();
    // Once a save has landed or failed: the save asked for meanwhile follows it.
    void followWithQueuedSave();
    // An import's lines replace the draft, paired with the project's clips once a save being written has landed.
    bool takeImport(const QList<CaptionDraftSegment>& segments, bool sort, const char* notice);
    void finishSave(const std::optional<StoreFileFailure>& failure);
    // The store wrote the save's file and took it (or failed to).
    void editorSaveWritten(const ProjectStore::EditorSaveOutcome& outcome);

    QPointer<ProjectStore> m_store;
    QUuid m_projectID;
    CaptionEditorAudioController* m_audio;
    LumaroLanguage m_language;

    QList<CaptionDraftSegment> m_segments;
    QList<CaptionDraftSegment> m_savedSegments;
    std::optional<LumaroStyle::HanForms> m_hanForms;
    std::optional<QUuid> m_selectedSegmentID;
    QSet<QUuid> m_selectedSegmentIDs;
    std::optional<QUuid> m_anchor;
    CaptionEditorHistory m_history;
    std::optional<CaptionEditorSnapshot> m_pendingDragSnapshot;
    bool m_hasLoadedDraft = false;
    // The project's captions as the draft last took them up (or saved them).
    std::optional<CaptionsSignature> m_captionsBase;
    // Whether the lines of that base were its caption file's (else the clips').
    bool m_baseOfCaptionFile = false;
    bool m_captionsChangedUnderDraft = false;
    // The save (by its list's number) whose own change the draft has taken as its base.
    quint64 m_baseTakenForSave = 0;
    // The project's clips the draft's lines stood for when it was made or last saved: one no line
    // stands for at the save was deleted in the editor.
    QList<QUuid> m_draftClipIDs;
    // The project's clips made by hand when the draft was made or last saved (with those a save of
    // this draft took away, whose lines an undo may bring back).
    QSet<QUuid> m_handMadeClipIDs;
    // Clips the saves of this draft took away: merged into `into`, or deleted (no `into`).
    struct SavedAway {
        bool handMade = false;
        QUuid into;
    };
    QHash<QUuid, SavedAway> m_clipsSavedAway;
    // Clips the saves of this draft made for split halves, by the clip each was split from: folded
    // back into it, a half's line that a redo brings back is a half of it again.
    QHash<QUuid, QUuid> m_savedHalves;
    // A save handed to the store: the list that holds it and the draft it saved.
    struct PendingSave {
        quint64 generation = 0;
        // The file is on disk and the list that names it handed over (`generation` is known).
        bool written = false;
        QList<CaptionDraftSegment> segments;
        // Taken as the save was handed over, for what it took away once it is written.
        QHash<QUuid, bool> kindsBefore;
        QList<QUuid> draftClipIDs;
    };
    std::optional<PendingSave> m_pendingSave;
    // The draft of the latest save asked for while m_pendingSave was under way; handed over once that has landed.
    std::optional<QList<CaptionDraftSegment>> m_queuedSave;
    QString m_errorMessage;
    // The last validation and the draft it was made for (the same shared list while the draft is unchanged).
    mutable QList<CaptionDraftSegment> m_validatedSegments;
    // The draft whose latest start or end m_latestTime is (shared with m_segments until that changes).
    mutable QList<CaptionDraftSegment> m_latestTimeSegments;
    mutable double m_latestTime = 0;
    // Where positionOf last found a caption.
    mutable qsizetype m_positionHint = 0;
    mutable std::optional<QString> m_validation;
    mutable bool m_hasValidation = false;
    QString m_notificationMessage;
    LumaroNotificationKind m_notificationKind = LumaroNotificationKind::success;
    DelayScheduler* m_scheduler;
    // Clears the notification; a newer one replaces (and so cancels) it.
    std::unique_ptr<ScheduledTask> m_notificationExpiry;
    double m_zoomScale = 1.0;
    int m_listRevealRequest = 0;
    int m_timelineRevealRequest = 0;
    int m_changeDepth = 0;
};

} // namespace lumaro
