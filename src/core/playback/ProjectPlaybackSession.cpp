/*
 * Ties one PlaybackLoopController to the project whose media is loaded, records what is selected
 * (nothing, the full version or one clip) and whether the study screen shows, and keeps the last
 * selection in a key-value store as compact JSON. Each activation configures the controller for
 * the project's media, then sets project id, selection and visibility, then selects in the
 * controller. Every setter calls changed(), and a ChangeBatch held across a step folds all of them
 * into one sessionChanged. Navigation walks the project's clip list with the full version before
 * the first clip, and a selected clip that has gone from the project clears the session.
 */
#include "playback/ProjectPlaybackSession.h"

#include "playback/PlaybackLoopController.h"
#include "support/DefaultsKey.h"
#include "support/KeyValueStore.h"
#include "support/Uuid.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QStringList>

namespace lumaro {

namespace {
// Turns indexOfId's negative "not found" into nullopt, so callers test the result with a plain if.
std::optional<qsizetype> indexOfClip(const ClipProject& project, const QUuid& clipID)
{
    if (const qsizetype i = project.clips.indexOfId(clipID); i >= 0)
        return i;
    return std::nullopt;
}

// A non-string value yields nullopt without being parsed.
std::optional<QUuid> uuidValue(const QJsonValue& value)
{
    return value.isString() ? parseUuid(value.toString()) : std::nullopt;
}
} // namespace

// Saved selection.

QByteArray SavedPlaybackSession::encode() const
{
    QJsonObject choice;
    // Written as {"projectID": id, "selection": {"clip": {"_0": id}}}, or with {"fullVersion": {}}
    // for any kind other than clip; decode reads back exactly this shape.
    if (selection.kind == SavedPlaybackSelection::Kind::clip)
        choice.insert(QStringLiteral("clip"), QJsonObject { { QStringLiteral("_0"), uuidText(selection.clipID) } });
    else
        choice.insert(QStringLiteral("fullVersion"), QJsonObject {});
    const QJsonObject record { { QStringLiteral("projectID"), uuidText(projectID) },
        { QStringLiteral("selection"), choice } };
    return QJsonDocument(record).toJson(QJsonDocument::Compact);
}

std::optional<SavedPlaybackSession> SavedPlaybackSession::decode(const QByteArray& bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    // A parse error or a top level that is not an object, such as an array, rejects the whole
    // record.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject record = document.object();
    const auto projectID = uuidValue(record.value(QStringLiteral("projectID")));
    const QJsonValue choiceValue = record.value(QStringLiteral("selection"));
    if (!projectID || !choiceValue.isObject())
        return std::nullopt;
    // An enumeration value: exactly one case key.
    const QJsonObject choice = choiceValue.toObject();
    if (choice.size() != 1)
        return std::nullopt;
    // The selection is filled only by the branches below; each branch either sets it or returns
    // nullopt, so a half-read record is never returned.
    SavedPlaybackSession session { *projectID, {} };
    if (choice.contains(QStringLiteral("clip"))) {
        const QJsonValue payload = choice.value(QStringLiteral("clip"));
        const auto clipID
            = payload.isObject() ? uuidValue(payload.toObject().value(QStringLiteral("_0"))) : std::nullopt;
        if (!clipID)
            return std::nullopt;
        session.selection = { SavedPlaybackSelection::Kind::clip, *clipID };
    } else if (choice.value(QStringLiteral("fullVersion")).isObject()) {
        // "fullVersion" counts only with an object payload: {"fullVersion": true} or an unknown
        // key falls through to the rejection below.
        session.selection = { SavedPlaybackSelection::Kind::fullVersion, {} };
    } else {
        return std::nullopt;
    }
    return session;
}

// Session.

ProjectPlaybackSession::ProjectPlaybackSession(
    KeyValueStore& defaults, MediaPlayerFactory& players, DelayScheduler& scheduler, QObject* parent)
    : QObject(parent)
    , m_playback(std::make_unique<PlaybackLoopController>(players, scheduler))
    , m_defaults(defaults)
{
    // A new or dropped player is a session change, because hasActiveSession and stateSignature
    // both depend on it; inside a batch it folds into the step's single signal.
    connect(m_playback.get(), &PlaybackLoopController::playerChanged, this, &ProjectPlaybackSession::changed);
}

void ProjectPlaybackSession::changed()
{
    // Inside a batch the change is only noted; the outermost batch's destructor emits it.
    if (m_batchDepth > 0) {
        m_changedInBatch = true;
        return;
    }
    Q_EMIT sessionChanged();
}

// Observers of sessionChanged see a whole step (activating a clip, clearing), never the states
// half-way through it: one of them reconfiguring the session then would undo the step.
ProjectPlaybackSession::ChangeBatch::ChangeBatch(ProjectPlaybackSession& session)
    : m_session(session)
{
    // Batches nest: activateClip opens one and clear() inside it opens another, so the depth goes
    // 1, 2, 1, and only the return to 0 emits.
    ++m_session.m_batchDepth;
}

ProjectPlaybackSession::ChangeBatch::~ChangeBatch()
{
    // The flag is reset before emitting, so a handler that changes the session again finds depth 0
    // and gets its own immediate signal.
    if (--m_session.m_batchDepth == 0 && m_session.m_changedInBatch) {
        m_session.m_changedInBatch = false;
        Q_EMIT m_session.sessionChanged();
    }
}

ProjectPlaybackSession::~ProjectPlaybackSession() = default;

// The setters emit on every call, even when the value is unchanged.
void ProjectPlaybackSession::setActiveProjectID(const std::optional<QUuid>& id)
{
    m_activeProjectID = id;
    Q_EMIT activeProjectIDChanged();
    changed();
}

void ProjectPlaybackSession::setSelection(const ProjectPlaybackSelectionState& selection)
{
    m_selection = selection;
    Q_EMIT selectionChanged();
    changed();
}

void ProjectPlaybackSession::setIsVisible(bool visible)
{
    m_isVisible = visible;
    Q_EMIT isVisibleChanged(visible);
    changed();
}

bool ProjectPlaybackSession::hasActiveSession() const
{
    // All three are needed: a project, a selection other than none, and a player the controller
    // can play.
    return m_activeProjectID && m_selection.kind != ProjectPlaybackSelectionState::Kind::none
        && m_playback->player() != nullptr;
}

QString ProjectPlaybackSession::stateSignature() const
{
    QString selection;
    switch (m_selection.kind) {
    case ProjectPlaybackSelectionState::Kind::none:
        selection = QStringLiteral("none");
        break;
    case ProjectPlaybackSelectionState::Kind::fullVersion:
        selection = QStringLiteral("full");
        break;
    case ProjectPlaybackSelectionState::Kind::clip:
        selection = QStringLiteral("clip:") + uuidText(m_selection.clipID);
        break;
    }
    auto flag = [](bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); };
    // Joins four fields with '|', as in "<project>|clip:<clip>|true|true"; with no project the
    // first field is empty, as in "|none|false|false".
    return QStringList { m_activeProjectID ? uuidText(*m_activeProjectID) : QString(), selection, flag(m_isVisible),
        flag(m_playback->player() != nullptr) }
        .join(u'|');
}

bool ProjectPlaybackSession::isSameProject(const ClipProject& project) const
{
    return m_activeProjectID && *m_activeProjectID == project.id;
}

void ProjectPlaybackSession::installPassCallback()
{
    QPointer<ProjectPlaybackSession> self(this);
    // Reinstalled after each configure. A pass reported once no project is active, or after the
    // session is gone, is dropped; otherwise the project id is added to the clip id.
    m_playback->setOnCompletedLoop([self](const QUuid& clipID) {
        if (!self || !self->m_activeProjectID)
            return;
        if (self->m_onCompletedLoop)
            self->m_onCompletedLoop(*self->m_activeProjectID, clipID);
    });
}

bool ProjectPlaybackSession::configureForActivation(const ClipProject& project)
{
    // Without the media file the whole session is cleared, saved record included, and the caller
    // stops before setting any state.
    if (!project.hasExistingMediaFile()) {
        clear();
        return false;
    }
    // configure applies the settings each time but builds a new player only when the path differs,
    // so reactivating the same project keeps its player and position.
    m_playback->configure(project.mediaFilePath, project.settings);
    installPassCallback();
    return true;
}

void ProjectPlaybackSession::activateClip(const ClipEntry& clip, const ClipProject& project, bool autoplay)
{
    ChangeBatch batch(*this);
    if (!configureForActivation(project))
        return;
    setActiveProjectID(project.id);
    setSelection(ProjectPlaybackSelectionState::clip(clip.id));
    setIsVisible(true);
    m_playback->selectClip(clip, autoplay);
    // Only explicit activations save; a restore leaves the record as it was.
    saveLastPlayback(project.id, { SavedPlaybackSelection::Kind::clip, clip.id });
}

void ProjectPlaybackSession::activateFullVersion(const ClipProject& project, bool autoplay)
{
    ChangeBatch batch(*this);
    if (!configureForActivation(project))
        return;
    setActiveProjectID(project.id);
    setSelection(ProjectPlaybackSelectionState::fullVersion());
    setIsVisible(true);
    m_playback->selectFullVersion(autoplay);
    saveLastPlayback(project.id, { SavedPlaybackSelection::Kind::fullVersion, {} });
}

void ProjectPlaybackSession::saveLastPlayback(const QUuid& projectID, const SavedPlaybackSelection& selection)
{
    m_defaults.setValue(DefaultsKey::lastPlaybackSession, SavedPlaybackSession { projectID, selection }.encode());
}

std::optional<SavedPlaybackSession> ProjectPlaybackSession::loadSavedSession()
{
    const auto bytes = m_defaults.bytes(DefaultsKey::lastPlaybackSession);
    if (!bytes)
        return std::nullopt;
    auto session = SavedPlaybackSession::decode(*bytes);
    // An undecodable record is removed, so the next restore does not try it again.
    if (!session)
        m_defaults.remove(DefaultsKey::lastPlaybackSession);
    return session;
}

void ProjectPlaybackSession::clear()
{
    ChangeBatch batch(*this);
    // The player is paused, not dropped; removing the record means the next restore finds nothing.
    m_playback->pause();
    setActiveProjectID(std::nullopt);
    setSelection(ProjectPlaybackSelectionState::none());
    setIsVisible(false);
    m_defaults.remove(DefaultsKey::lastPlaybackSession);
}

void ProjectPlaybackSession::restoreLastPlayback(const QList<ClipProject>& projects)
{
    ChangeBatch batch(*this);
    // A restore never replaces a session that is already active.
    if (hasActiveSession())
        return;
    const auto saved = loadSavedSession();
    if (!saved)
        return;
    const ClipProject* project = nullptr;
    for (const auto& candidate : projects) {
        if (candidate.id == saved->projectID) {
            project = &candidate;
            break;
        }
    }
    // A saved project no longer listed, or without its media, clears the session and its record.
    if (!project || !project->hasExistingMediaFile()) {
        clear();
        return;
    }
    // Restored selections never autoplay.
    if (saved->selection.kind == SavedPlaybackSelection::Kind::fullVersion) {
        if (!configureForActivation(*project))
            return;
        setActiveProjectID(project->id);
        setSelection(ProjectPlaybackSelectionState::fullVersion());
        setIsVisible(true);
        m_playback->selectFullVersion(false);
        return;
    }
    const auto index = indexOfClip(*project, saved->selection.clipID);
    if (!index) {
        clear();
        return;
    }
    const ClipEntry clip = project->clips[*index];
    if (!configureForActivation(*project))
        return;
    setActiveProjectID(project->id);
    setSelection(ProjectPlaybackSelectionState::clip(clip.id));
    setIsVisible(true);
    m_playback->selectClip(clip, false);
}

// Reapplies an edited project to the running session, only when its id is the active one; a
// missing project clears everything.
void ProjectPlaybackSession::configureIfActive(const std::optional<ClipProject>& project)
{
    ChangeBatch batch(*this);
    if (!m_activeProjectID)
        return;
    if (!project) {
        clear();
        return;
    }
    if (project->id != *m_activeProjectID)
        return;
    if (!project->hasExistingMediaFile()) {
        clear();
        return;
    }
    m_playback->configure(project->mediaFilePath, project->settings);
    installPassCallback();
    switch (m_selection.kind) {
    case ProjectPlaybackSelectionState::Kind::clip: {
        const auto index = indexOfClip(*project, m_selection.clipID);
        if (!index) {
            clear();
            return;
        }
        // With the same id but new bounds, selectClip resets the count and seeks to the start only
        // if the current time falls outside the new range.
        m_playback->selectClip(project->clips[*index], false);
        break;
    }
    // An active project with nothing selected cannot stand, so it is cleared.
    case ProjectPlaybackSelectionState::Kind::none:
        clear();
        break;
    case ProjectPlaybackSelectionState::Kind::fullVersion:
        m_playback->selectFullVersion(false);
        break;
    }
}

void ProjectPlaybackSession::togglePlayPause(const std::optional<ClipProject>& fallbackProject)
{
    if (hasActiveSession()) {
        if (m_playback->isPlaying())
            m_playback->pause();
        else
            m_playback->play();
        return;
    }
    if (!fallbackProject)
        return;
    // With no active session, the fallback project starts playing: its first clip, or its full
    // version when it has no clips.
    if (!fallbackProject->clips.isEmpty())
        activateClip(fallbackProject->clips.first(), *fallbackProject, true);
    else
        activateFullVersion(*fallbackProject, true);
}

// Only a clip selection steps back: with clips [A, B, C], B goes to A and A goes to the full
// version.
bool ProjectPlaybackSession::movePrevious(const ClipProject& project)
{
    if (!isSameProject(project) || m_selection.kind != ProjectPlaybackSelectionState::Kind::clip)
        return false;
    const auto index = indexOfClip(project, m_selection.clipID);
    if (!index) {
        clear();
        return false;
    }
    if (*index > 0) {
        activateClip(project.clips[*index - 1], project, true);
        return true;
    }
    if (project.hasExistingMediaFile()) {
        activateFullVersion(project, true);
        return true;
    }
    return false;
}

// The full version moves to the first clip; the last clip stays where it is.
bool ProjectPlaybackSession::moveNext(const ClipProject& project)
{
    if (!isSameProject(project))
        return false;
    switch (m_selection.kind) {
    case ProjectPlaybackSelectionState::Kind::clip: {
        const auto index = indexOfClip(project, m_selection.clipID);
        if (!index) {
            clear();
            return false;
        }
        if (*index + 1 < project.clips.size()) {
            activateClip(project.clips[*index + 1], project, true);
            return true;
        }
        return false; // the selection does not wrap
    }
    case ProjectPlaybackSelectionState::Kind::fullVersion:
        if (project.clips.isEmpty())
            return false;
        activateClip(project.clips.first(), project, true);
        return true;
    case ProjectPlaybackSelectionState::Kind::none:
        return false;
    }
    return false;
}

void ProjectPlaybackSession::replayActiveSelection(const ClipProject& project)
{
    if (!isSameProject(project))
        return;
    switch (m_selection.kind) {
    case ProjectPlaybackSelectionState::Kind::none:
        return;
    case ProjectPlaybackSelectionState::Kind::fullVersion:
        // Reselecting the full version when it is already selected keeps the position, so the seek
        // to 0 is what starts it over.
        m_playback->selectFullVersion(false);
        m_playback->seek(0);
        m_playback->play();
        return;
    case ProjectPlaybackSelectionState::Kind::clip:
        // The clip plays one pass, and the boundary handling then leaves it stopped instead of
        // repeating.
        m_playback->playSelectedClipOnce();
        return;
    }
}

// Mirrors movePrevious without side effects; a clip id that is no longer in the project gives
// false here where movePrevious would clear.
bool ProjectPlaybackSession::canMovePrevious(const ClipProject& project) const
{
    if (!isSameProject(project) || m_selection.kind != ProjectPlaybackSelectionState::Kind::clip)
        return false;
    const auto index = indexOfClip(project, m_selection.clipID);
    if (!index)
        return false;
    return *index > 0 || project.hasExistingMediaFile();
}

bool ProjectPlaybackSession::canMoveNext(const ClipProject& project) const
{
    if (!isSameProject(project))
        return false;
    switch (m_selection.kind) {
    case ProjectPlaybackSelectionState::Kind::clip: {
        const auto index = indexOfClip(project, m_selection.clipID);
        // Same rule as moveNext: no index, or the last clip, gives false.
        return index && *index + 1 < project.clips.size();
    }
    case ProjectPlaybackSelectionState::Kind::fullVersion:
        return !project.clips.isEmpty();
    case ProjectPlaybackSelectionState::Kind::none:
        return false;
    }
    return false;
}

std::optional<QUuid> ProjectPlaybackSession::selectedClipID(const QUuid& projectID) const
{
    // Answers only for the given project; any other id gives nullopt.
    if (m_activeProjectID && *m_activeProjectID == projectID
        && m_selection.kind == ProjectPlaybackSelectionState::Kind::clip)
        return m_selection.clipID;
    return std::nullopt;
}

bool ProjectPlaybackSession::isFullVersionSelected(const QUuid& projectID) const
{
    return m_activeProjectID && *m_activeProjectID == projectID
        && m_selection.kind == ProjectPlaybackSelectionState::Kind::fullVersion;
}

} // namespace lumaro
