/*
 * Keeps the study screen's selection text and the playback session in step. Readers turn the text
 * into a clip through selectedClip(), which falls back to the project's first clip when the text
 * names no clip found in the project. The movers write the new text and then ask the session to
 * activate that clip or the full version. indexOfClip remembers its last hit, so repeated lookups
 * of one clip skip the search. syncPlayback pulls the session's choice back into the text, and
 * playbackSignature folds everything the session depends on into one string, so a caller can
 * compare two of them to see a change.
 */
#include "ui/study/ClipSelection.h"

#include "playback/PlaybackLoopController.h"
#include "playback/ProjectPlaybackSession.h"
#include "support/Uuid.h"

#include <QStringList>
#include <cmath>

namespace lumaro {

// m_lastIndex is only ever set from a non-negative hit, but the project may have shrunk since, so
// the size check comes before the element is read.
qsizetype ClipSelection::indexOfClip(const ClipProject& project, const QUuid& id) const
{
    // The screen asks for the same clip many times over: look where it was found last first.
    if (m_lastIndex < project.clips.size() && project.clips[m_lastIndex].id == id)
        return m_lastIndex;
    const qsizetype i = project.clips.indexOfId(id);
    // A miss leaves the cached index where it was.
    if (i >= 0)
        m_lastIndex = i;
    return i;
}

std::optional<ClipEntry> ClipSelection::selectedClip(const ClipProject& project) const
{
    // The full version means no clip, even when the project has clips.
    if (isFullVersionSelected())
        return std::nullopt;
    if (const auto id = parseUuid(selectedClipIDString)) {
        const auto index = indexOfClip(project, *id);
        if (index >= 0)
            return project.clips[index];
    }
    // A stale or empty record still shows a clip: if the text names a deleted clip in a project of
    // three, the first clip is returned.
    if (project.clips.isEmpty())
        return std::nullopt;
    return project.clips.first();
}

int ClipSelection::selectedClipPosition(const ClipProject& project) const
{
    const auto clip = selectedClip(project);
    if (!clip)
        return 0;
    // The second lookup hits the cache that selectedClip just filled; for the clip at index 2 this
    // returns 3.
    return int(indexOfClip(project, clip->id)) + 1;
}

bool ClipSelection::canMovePrevious(const ClipProject& project) const
{
    if (isFullVersionSelected())
        return false;
    const auto clip = selectedClip(project);
    if (!clip)
        return false;
    const auto index = indexOfClip(project, clip->id);
    if (index < 0)
        return false;
    // Going back from the first clip leads to the full version, which is only offered when the
    // project has an existing media file; moveSelection applies the same rule.
    return index == 0 ? project.hasExistingMediaFile() : true;
}

bool ClipSelection::canMoveNext(const ClipProject& project) const
{
    // From the full version, next always goes to the first clip.
    if (isFullVersionSelected())
        return !project.clips.isEmpty();
    const auto clip = selectedClip(project);
    if (!clip)
        return false;
    const auto index = indexOfClip(project, clip->id);
    return index >= 0 && index + 1 < project.clips.size();
}

bool ClipSelection::moveSelection(
    ClipNavigationDirection direction, const std::optional<ClipProject>& project, ProjectPlaybackSession& session)
{
    if (!project)
        return false;
    if (isFullVersionSelected()) {
        if (direction == ClipNavigationDirection::previous || project->clips.isEmpty())
            return false;
        selectClip(project->clips.first(), *project, session);
        return true;
    }
    const auto clip = selectedClip(*project);
    if (!clip)
        return false;
    const auto index = indexOfClip(*project, clip->id);
    if (index < 0)
        return false;
    qsizetype target = index + 1;
    if (direction == ClipNavigationDirection::previous) {
        // At index 0 with a media file the move goes to the full version; without one, the target
        // becomes -1 and the range check below rejects it.
        if (index == 0 && project->hasExistingMediaFile()) {
            selectFullVersion(*project, session);
            return true;
        }
        target = index - 1;
    }
    // For example, next from the last of five clips gives target 5, so the move returns false and
    // the session is left untouched.
    if (target < 0 || target >= project->clips.size())
        return false;
    selectClip(project->clips[target], *project, session);
    return true;
}

void ClipSelection::selectClip(const ClipEntry& clip, const ClipProject& project, ProjectPlaybackSession& session)
{
    selectedClipIDString = uuidText(clip.id);
    session.activateClip(clip, project, true);
}

void ClipSelection::selectFullVersion(const ClipProject& project, ProjectPlaybackSession& session)
{
    selectedClipIDString = fullVersionID;
    session.activateFullVersion(project, true);
}

void ClipSelection::syncPlayback(const ClipProject& project, ProjectPlaybackSession& session)
{
    session.configureIfActive(project);
    if (session.isFullVersionSelected(project.id)) {
        selectedClipIDString = fullVersionID;
        return;
    }
    // The session's clip is copied only while it still exists in the project; otherwise the record
    // is resolved below.
    if (const auto id = session.selectedClipID(project.id); id && indexOfClip(project, *id) >= 0) {
        selectedClipIDString = uuidText(*id);
        return;
    }
    // An existing record, even one naming a missing clip, is kept; only an empty record gets the
    // fallback clip's ID written.
    if (!selectedClipIDString.isEmpty())
        return;
    if (const auto clip = selectedClip(project))
        selectedClipIDString = uuidText(clip->id);
}

void ClipSelection::applyClipSelectionRequest(const std::optional<ProjectClipSelectionRequest>& request,
    const ClipProject& project, ProjectPlaybackSession& session)
{
    // Requests for another project or for an unknown clip change nothing.
    if (!request || request->projectID != project.id)
        return;
    const auto index = indexOfClip(project, request->clipID);
    if (index < 0)
        return;
    const ClipEntry& clip = project.clips[index];
    selectedClipIDString = uuidText(clip.id);
    // activateClip is called only when the session is not already on that clip, so a repeated
    // request only rewrites the text.
    if (session.selectedClipID(project.id) != std::optional<QUuid>(clip.id))
        session.activateClip(clip, project, true);
}

QString ClipSelection::playbackSignature(const ClipProject& project) const
{
    const auto clip = selectedClip(project);
    // Both the raw text and the resolved clip's ID go in, since they differ when the text is empty
    // or stale; a rate of 1 is written as "1.0".
    return QStringList {
        project.mediaFilePath.value_or(QString()),
        shortestDecimalText(project.settings.playbackRate),
        project.settings.autoRepeatEnabled ? QStringLiteral("true") : QStringLiteral("false"),
        selectedClipIDString,
        clip ? uuidText(clip->id) : QString(),
        shortestDecimalText(clip ? clip->startTime : 0.0),
        shortestDecimalText(clip ? clip->endTime : 0.0),
    }
        .join(QLatin1Char('|'));
}

double ClipSelection::playbackCurrentTime(const ClipProject& project, const ProjectPlaybackSession& session)
{
    // Another project playing, or none, reads as 0.
    return session.activeProjectID() == std::optional<QUuid>(project.id) ? session.playback().currentTime() : 0.0;
}

double ClipSelection::playbackDuration(const ClipProject& project, const ProjectPlaybackSession& session)
{
    return session.activeProjectID() == std::optional<QUuid>(project.id) ? session.playback().duration() : 0.0;
}

QString shortestDecimalText(double value)
{
    // Infinity and NaN go through QString::number as they are.
    if (!std::isfinite(value))
        return QString::number(value);
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    // A whole number gains ".0": 2 gives "2.0", while 0.5 and 1e+21 stay as written.
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')) && !text.contains(QLatin1Char('n')))
        text += QStringLiteral(".0");
    return text;
}

} // namespace lumaro
