#pragma once

#include "model/ClipEntry.h"
#include "model/ClipProject.h"
#include "playback/ProjectClipSelectionRequest.h"

#include <QString>
#include <optional>

namespace lumaro {

class ProjectPlaybackSession;

enum class ClipNavigationDirection { previous, next };

// The study screen's own record of what is selected in its contents panel, and the rules that
// keep it in step with the playback session: the empty text (nothing chosen yet), the full-version
// sentinel, or a clip's UUID text. The record may name a clip that no longer exists; every reader
// goes through selectedClip().
class ClipSelection {
public:
    static inline const QString fullVersionID = QStringLiteral("__full_version__");

    QString selectedClipIDString;

    bool isFullVersionSelected() const { return selectedClipIDString == fullVersionID; }
    std::optional<ClipEntry> selectedClip(const ClipProject& project) const;
    // 1-based; 0 when no clip is selected.
    int selectedClipPosition(const ClipProject& project) const;
    bool canMovePrevious(const ClipProject& project) const;
    bool canMoveNext(const ClipProject& project) const;

    // Moves within `project` (none: the project is gone) and plays the new choice.
    bool moveSelection(
        ClipNavigationDirection direction, const std::optional<ClipProject>& project, ProjectPlaybackSession& session);
    void selectClip(const ClipEntry& clip, const ClipProject& project, ProjectPlaybackSession& session);
    void selectFullVersion(const ClipProject& project, ProjectPlaybackSession& session);
    // Copies the session's choice for this project into the record; never starts playback.
    void syncPlayback(const ClipProject& project, ProjectPlaybackSession& session);
    void applyClipSelectionRequest(const std::optional<ProjectClipSelectionRequest>& request,
        const ClipProject& project, ProjectPlaybackSession& session);

    // Changes when anything that the running session must pick up changes.
    QString playbackSignature(const ClipProject& project) const;

    // The session's time and duration when it plays this project, else 0.
    static double playbackCurrentTime(const ClipProject& project, const ProjectPlaybackSession& session);
    static double playbackDuration(const ClipProject& project, const ProjectPlaybackSession& session);

private:
    qsizetype indexOfClip(const ClipProject& project, const QUuid& id) const;

    mutable qsizetype m_lastIndex = 0;
};

// The shortest decimal text that reads back as the same double, with ".0" for whole numbers.
QString shortestDecimalText(double value);

} // namespace lumaro
