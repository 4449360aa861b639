#pragma once

#include "model/ClipProject.h"

#include <QObject>
#include <QString>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>

namespace lumaro {

class DelayScheduler;
class KeyValueStore;
class MediaPlayerFactory;
class PlaybackLoopController;

// What the session has selected.
struct ProjectPlaybackSelectionState {
    enum class Kind { clip, none, fullVersion };
    Kind kind = Kind::none;
    QUuid clipID; // clip only

    static ProjectPlaybackSelectionState none() { return {}; }
    static ProjectPlaybackSelectionState fullVersion() { return { Kind::fullVersion, {} }; }
    static ProjectPlaybackSelectionState clip(const QUuid& id) { return { Kind::clip, id }; }
    friend bool operator==(const ProjectPlaybackSelectionState& a, const ProjectPlaybackSelectionState& b)
    {
        return a.kind == b.kind && (a.kind != Kind::clip || a.clipID == b.clipID);
    }
};

// The saved selection's choice: a clip or the full version.
struct SavedPlaybackSelection {
    enum class Kind { clip, fullVersion };
    Kind kind = Kind::fullVersion;
    QUuid clipID;
    friend bool operator==(const SavedPlaybackSelection& a, const SavedPlaybackSelection& b)
    {
        return a.kind == b.kind && (a.kind != Kind::clip || a.clipID == b.clipID);
    }
};

// The selection kept across launches under "defaults.lastPlaybackSession", as JSON bytes:
// {"projectID": "<UUID>", "selection": {"clip": {"_0": "<UUID>"}}} or {"selection": {"fullVersion": {}}}.
struct SavedPlaybackSession {
    QUuid projectID;
    SavedPlaybackSelection selection;

    QByteArray encode() const;
    // Nothing for bytes that are not exactly such a record.
    static std::optional<SavedPlaybackSession> decode(const QByteArray& bytes);
    friend bool operator==(const SavedPlaybackSession&, const SavedPlaybackSession&) = default;
};

// The application-wide playback session: which project plays and what of it is selected,
// the one loop controller that plays it, and the saved selection restored (paused) at start.
class ProjectPlaybackSession : public QObject {
    Q_OBJECT
public:
    ProjectPlaybackSession(
        KeyValueStore& defaults, MediaPlayerFactory& players, DelayScheduler& scheduler, QObject* parent = nullptr);
    ~ProjectPlaybackSession() override;

    const std::optional<QUuid>& activeProjectID() const { return m_activeProjectID; }
    const ProjectPlaybackSelectionState& selection() const { return m_selection; }
    bool isVisible() const { return m_isVisible; }
    PlaybackLoopController& playback() const { return *m_playback; }

    // Called for every completed pass of a clip with (project id, clip id).
    void setOnCompletedLoop(std::function<void(const QUuid& projectID, const QUuid& clipID)> callback)
    {
        m_onCompletedLoop = std::move(callback);
    }

    bool hasActiveSession() const;
    // Project id | none/full/clip:<id> | visible | has player; changes with any of them.
    QString stateSignature() const;

    void restoreLastPlayback(const QList<ClipProject>& projects);
    void clear();
    void configureIfActive(const std::optional<ClipProject>& project);
    void activateClip(const ClipEntry& clip, const ClipProject& project, bool autoplay);
    void activateFullVersion(const ClipProject& project, bool autoplay);
    void togglePlayPause(const std::optional<ClipProject>& fallbackProject);
    bool movePrevious(const ClipProject& project);
    bool moveNext(const ClipProject& project);
    void replayActiveSelection(const ClipProject& project);
    bool canMovePrevious(const ClipProject& project) const;
    bool canMoveNext(const ClipProject& project) const;
    std::optional<QUuid> selectedClipID(const QUuid& projectID) const;
    bool isFullVersionSelected(const QUuid& projectID) const;

Q_SIGNALS:
    void activeProjectIDChanged();
    void selectionChanged();
    void isVisibleChanged(bool visible);
    // Any of the above, or the controller's player, changed: the signature may differ.
    void sessionChanged();

private:
    class ChangeBatch {
    public:
        explicit ChangeBatch(ProjectPlaybackSession& session);
        ~ChangeBatch();

    private:
        ProjectPlaybackSession& m_session;
    };
    void changed();
    bool configureForActivation(const ClipProject& project);
    void installPassCallback();
    std::optional<SavedPlaybackSession> loadSavedSession();
    void saveLastPlayback(const QUuid& projectID, const SavedPlaybackSelection& selection);
    bool isSameProject(const ClipProject& project) const;
    void setActiveProjectID(const std::optional<QUuid>& id);
    void setSelection(const ProjectPlaybackSelectionState& selection);
    void setIsVisible(bool visible);

    std::optional<QUuid> m_activeProjectID;
    ProjectPlaybackSelectionState m_selection;
    bool m_isVisible = false;
    std::unique_ptr<PlaybackLoopController> m_playback;
    std::function<void(const QUuid&, const QUuid&)> m_onCompletedLoop;
    KeyValueStore& m_defaults;
    int m_batchDepth = 0;
    bool m_changedInBatch = false;
};

} // namespace lumaro
