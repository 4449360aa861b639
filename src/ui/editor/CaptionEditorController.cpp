#include "ui/editor/CaptionEditorController.h"

#include "captions/CaptionDraftFactory.h"
#include "captions/CaptionDraftValidator.h"
#include "captions/CaptionEditorDraftRules.h"
#include "captions/CaptionParser.h"
#include "captions/CaptionSerializer.h"
#include "model/ClipProject.h"
#include "playback/CommandCenter.h"
#include "playback/CommandNames.h"
#include "playback/CommandUserInfo.h"
#include "playback/DelayScheduler.h"
#include "playback/MediaPlayer.h"
#include "store/ClipRebuild.h"
#include "store/ProjectStore.h"
#include "support/Error.h"
#include "support/LumaroError.h"
#include "support/Text.h"
#include "ui/editor/CaptionEditorAudioController.h"
#include "ui/editor/CaptionHanForms.h"
#include "ui/l10n/LumaroLocalization.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QScopeGuard>
#include <algorithm>
#include <cmath>

namespace lumaro {

namespace Rules = CaptionEditorDraftRules;

namespace {

// Captions past this are absurd for one recording; such files are refused as invalid timestamps.
constexpr double maximumImportedTime = 100.0 * 3600;
// A caption file or text larger than this is no caption file.
constexpr qint64 maximumImportedFileSize = 32LL * 1024 * 1024;

QString readImportedText(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > maximumImportedFileSize)
        throw LumaroError(LumaroError::Kind::failedToReadCaptionFile);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw LumaroError(LumaroError::Kind::failedToReadCaptionFile);
    const QByteArray bytes = CaptionParser::readAtMost(file, maximumImportedFileSize);
    if (bytes.size() > maximumImportedFileSize)
        throw LumaroError(LumaroError::Kind::failedToReadCaptionFile);
    const auto text = CaptionParser::decodeText(bytes);
    if (!text)
        throw LumaroError(LumaroError::Kind::failedToReadCaptionFile);
    return *text;
}

void checkTimes(const QList<CaptionDraftSegment>& segments)
{
    for (const CaptionDraftSegment& s : segments) {
        for (const auto& t : { s.startTime, s.endTime })
            if (t && !(std::isfinite(*t) && *t >= 0 && *t <= maximumImportedTime))
                throw LumaroError(LumaroError::Kind::invalidCaptionTimestamps);
    }
}

// A failure the store reported as text.
class StoreFailure : public Error {
public:
    explicit StoreFailure(QString message)
        : m_message(std::move(message))
    {
    }
    QString description() const override { return m_message; }

private:
    QString m_message;
};

std::optional<CaptionFileType> timedCaptionType(const QString& path)
{
    const QString ext = QFileInfo(path).suffix().toLower();
    if (ext == QLatin1String("lrc"))
        return CaptionFileType::lrc;
    if (ext == QLatin1String("srt"))
        return CaptionFileType::srt;
    if (ext == QLatin1String("vtt"))
        return CaptionFileType::vtt;
    return std::nullopt;
}

} // namespace

// Emits the change signals of everything a command changed, once, when the outermost command ends.
class CaptionEditorController::ChangeScope {
public:
    explicit ChangeScope(CaptionEditorController* c)
        : m_c(c)
        , m_outermost(c->m_changeDepth++ == 0)
    {
        if (!m_outermost)
            return;
        m_segments = c->m_segments;
        m_saved = c->m_savedSegments;
        m_primary = c->m_selectedSegmentID;
        m_set = c->m_selectedSegmentIDs;
        m_anchor = c->m_anchor;
        m_undo = c->m_history.undoStack().size();
        m_redo = c->m_history.redoStack().size();
        m_error = c->m_errorMessage;
    }
    ~ChangeScope()
    {
        --m_c->m_changeDepth;
        if (!m_outermost)
            return;
        const bool segments = m_segments != m_c->m_segments;
        if (segments && textsChanged())
            m_c->m_hanForms = captionHanForms(m_c->m_segments);
        if (segments)
            Q_EMIT m_c->segmentsChanged();
        if (m_primary != m_c->m_selectedSegmentID || m_set != m_c->m_selectedSegmentIDs || m_anchor != m_c->m_anchor)
            Q_EMIT m_c->selectionChanged();
        // Every record counts, also one that replaced an entry at capacity.
        if (m_undo != m_c->m_history.undoStack().size() || m_redo != m_c->m_history.redoStack().size() || m_recorded)
            Q_EMIT m_c->historyChanged();
        if (segments || m_error != m_c->m_errorMessage || m_saved != m_c->m_savedSegments)
            Q_EMIT m_c->statusChanged();
    }
    void recorded() { m_recorded = true; }

private:
    bool textsChanged() const
    {
        const QList<CaptionDraftSegment>& now = m_c->m_segments;
        if (now.size() != m_segments.size())
            return true;
        for (qsizetype i = 0; i < now.size(); ++i)
            if (now[i].text != m_segments[i].text)
                return true;
        return false;
    }

    CaptionEditorController* m_c;
    bool m_outermost;
    bool m_recorded = false;
    QList<CaptionDraftSegment> m_segments;
    QList<CaptionDraftSegment> m_saved;
    std::optional<QUuid> m_primary;
    QSet<QUuid> m_set;
    std::optional<QUuid> m_anchor;
    qsizetype m_undo = 0;
    qsizetype m_redo = 0;
    QString m_error;
};

CaptionEditorController::CaptionEditorController(ProjectStore* store, const QUuid& projectID,
    CaptionEditorAudioController* audio, LumaroLanguage language, QObject* parent, DelayScheduler* scheduler)
    : QObject(parent)
    , m_store(store)
    , m_projectID(projectID)
    , m_audio(audio)
    , m_language(language)
    , m_scheduler(scheduler ? scheduler : &DelayScheduler::system())
{
    CommandCenter::defaultCenter().addObserver(
        CommandName::lumaroPlayPauseRequested, this, [this](const CommandNotification& notification) {
            if (LumaroPlaybackCommandTarget::isCaptionEditorRequest(notification, m_projectID))
                toggleSelectedSegmentPlayback();
        });
    if (store) {
        connect(store, &ProjectStore::projectsSaveLanded, this, &CaptionEditorController::projectsSaveLanded);
        // Queued: a save of this draft changes the project too, and is known as one once it has been handed over.
        connect(
            store, &ProjectStore::projectsChanged, this, &CaptionEditorController::followProject, Qt::QueuedConnection);
    }
    if (m_audio) {
        connect(m_audio, &CaptionEditorAudioController::isPlayingChanged, this,
            &CaptionEditorController::publishCaptionEditorPlaybackState);
        connect(m_audio, &CaptionEditorAudioController::playerChanged, this,
            &CaptionEditorController::publishCaptionEditorPlaybackState);
    }
}

CaptionEditorController::~CaptionEditorController() = default;

void CaptionEditorController::setLanguage(LumaroLanguage language)
{
    if (language == m_language)
        return;
    m_language = language;
    m_hasValidation = false; // the cached message is in the old language
    Q_EMIT languageChanged();
    Q_EMIT statusChanged();
}

QString CaptionEditorController::text(const char* english) const
{
    return localized(m_language, english);
}

void CaptionEditorController::setZoomScale(double zoom)
{
    if (!std::isfinite(zoom))
        return;
    zoom = std::clamp(zoom, 0.1, 2.0);
    if (zoom == m_zoomScale)
        return;
    m_zoomScale = zoom;
    Q_EMIT zoomScaleChanged(zoom);
}

// --- Derived values ------------------------------------------------------------------------

double CaptionEditorController::timelineDuration() const
{
    // Asked on every clock tick: the draft's latest time is found once per change of the draft (a change
    // detaches the list from the copy kept here).
    if (m_latestTimeSegments.constData() != m_segments.constData()
        || m_latestTimeSegments.size() != m_segments.size()) {
        double latest = 0;
        for (const CaptionDraftSegment& s : m_segments) {
            const double t = s.endTime ? *s.endTime : s.startTime.value_or(0);
            if (std::isfinite(t))
                latest = std::max(latest, t);
        }
        m_latestTime = latest;
        m_latestTimeSegments = m_segments;
    }
    const double media = m_audio ? m_audio->duration() : 0;
    return std::max({ minimumTimelineDuration, m_latestTime + timelineTail, std::isfinite(media) ? media : 0.0 });
}

qsizetype CaptionEditorController::positionOf(const QUuid& id) const
{
    // The views ask for the selected caption several times per change: where it was found last is looked at first.
    if (m_positionHint < m_segments.size() && m_segments[m_positionHint].id == id)
        return m_positionHint;
    for (qsizetype i = 0; i < m_segments.size(); ++i) {
        if (m_segments[i].id == id) {
            m_positionHint = i;
            return i;
        }
    }
    return -1;
}

bool CaptionEditorController::canMoveSelectedSegmentUp() const
{
    if (!m_selectedSegmentID || m_selectedSegmentIDs.size() >= 2)
        return false;
    return positionOf(*m_selectedSegmentID) > 0;
}

bool CaptionEditorController::canMoveSelectedSegmentDown() const
{
    if (!m_selectedSegmentID || m_selectedSegmentIDs.size() >= 2)
        return false;
    const qsizetype i = positionOf(*m_selectedSegmentID);
    return i >= 0 && i < m_segments.size() - 1;
}

bool CaptionEditorController::canMergeSelectedSegments() const
{
    // A merge takes two captions or more: asked after every change, it needs no look at the draft for one.
    if (m_selectedSegmentIDs.size() < 2)
        return false;
    return Rules::mergeSelection(m_segments, m_selectedSegmentIDs).has_value();
}

std::optional<CaptionDraftSegment> CaptionEditorController::selectedPlaybackSegment() const
{
    if (!m_selectedSegmentID)
        return std::nullopt;
    const qsizetype i = positionOf(*m_selectedSegmentID);
    return i < 0 ? std::nullopt : std::optional<CaptionDraftSegment>(m_segments[i]);
}

std::optional<QString> CaptionEditorController::validationMessage() const
{
    // The status line and Save ask after every change; the draft is checked once per change.
    if (!m_hasValidation || m_validatedSegments.constData() != m_segments.constData()
        || m_validatedSegments.size() != m_segments.size()) {
        m_validation = validate();
        m_validatedSegments = m_segments;
        m_hasValidation = true;
    }
    return m_validation;
}

std::optional<QString> CaptionEditorController::validate() const
{
    const QSet<QUuid> freelyTimed = freelyTimedSegments();
    QList<CaptionDraftValidationIssue> issues = CaptionDraftValidator::issues(m_segments, false, freelyTimed);
    if (issues.isEmpty()) {
        // Starts are written in hundredths: two that round alike would be out of order in the saved file.
        std::optional<qint64> previous;
        for (const CaptionDraftSegment& s : m_segments) {
            if (!s.startTime)
                continue;
            const qint64 hundredths = std::llround(*s.startTime * 100);
            if (previous && hundredths <= *previous) {
                issues << CaptionDraftValidationIssue::nonIncreasingTimestamp(s.index);
                break;
            }
            if (!freelyTimed.contains(s.id))
                previous = hundredths;
        }
    }
    if (issues.isEmpty())
        return std::nullopt;
    const CaptionDraftValidationIssue& issue = issues.first();
    using Kind = CaptionDraftValidationIssue::Kind;
    switch (issue.kind) {
    case Kind::emptyText:
        return format(m_language, "Caption %d needs text.", { issue.index });
    case Kind::missingStartTime:
        return format(m_language, "Caption %d needs a start time.", { issue.index });
    case Kind::invalidRange:
        return format(m_language, "Caption %d has an invalid time range.", { issue.index });
    case Kind::nonIncreasingTimestamp:
        return format(m_language, "Caption %d must start after the previous caption.", { issue.index });
    case Kind::emptyDraft:
        return text("Add at least one caption segment before saving.");
    }
    return std::nullopt;
}

bool CaptionEditorController::showsErrorMessage() const
{
    // An older failure gives way to what keeps the draft from being saved now: Save is never disabled without its
    // reason in view. (A refused save shows that very reason as its failure.)
    if (m_errorMessage.isEmpty())
        return false;
    const auto validation = validationMessage();
    return !validation || *validation == m_errorMessage;
}

QString CaptionEditorController::editorStatusMessage() const
{
    if (showsErrorMessage())
        return m_errorMessage;
    if (const auto message = validationMessage())
        return *message;
    if (m_captionsChangedUnderDraft)
        return text("The project’s captions changed after this draft was opened. Saving replaces them.");
    return {};
}

CaptionEditorMessageKind CaptionEditorController::editorStatusMessageKind() const
{
    if (showsErrorMessage())
        return CaptionEditorMessageKind::error;
    return validationMessage() || m_captionsChangedUnderDraft ? CaptionEditorMessageKind::warning
                                                              : CaptionEditorMessageKind::status;
}

CaptionEditorSnapshot CaptionEditorController::currentSnapshot() const
{
    return { m_segments, m_selectedSegmentID, m_selectedSegmentIDs };
}

// --- Lifecycle ------------------------------------------------------------------------------

void CaptionEditorController::loadInitialDraftIfNeeded(const ClipProject& project)
{
    if (m_hasLoadedDraft)
        return;
    m_hasLoadedDraft = true;
    const char* notice = nullptr;
    const QList<CaptionDraftSegment> loaded = draftOf(project, notice, &m_baseOfCaptionFile);
    takeUpDraft(project, loaded, notice);
}

void CaptionEditorController::takeUpDraft(
    const ClipProject& project, const QList<CaptionDraftSegment>& lines, const char* notice)
{
    ChangeScope scope(this);
    m_draftClipIDs.clear();
    for (const CaptionDraftSegment& s : lines)
        m_draftClipIDs.append(s.clips);
    m_handMadeClipIDs = handMadeClipsOf(project);
    m_clipsSavedAway.clear();
    m_savedHalves.clear();
    m_captionsBase = captionsSignature(project);
    m_captionsChangedUnderDraft = false;
    m_segments = lines;
    m_savedSegments = m_segments;
    m_history = CaptionEditorHistory(m_history.capacity());
    selectFirstSegment();
    if (notice)
        showCaptionEditorNotification(text(notice), LumaroNotificationKind::success);
}

QList<CaptionDraftSegment> CaptionEditorController::draftOf(
    const ClipProject& project, const char*& notice, bool* ofCaptionFile)
{
    QList<CaptionDraftSegment> loaded;
    notice = nullptr;
    if (ofCaptionFile)
        *ofCaptionFile = false;
    if (project.captionFilePath && project.captionFileType && QFileInfo(*project.captionFilePath).isFile()) {
        try {
            loaded = CaptionDraftFactory::segmentsFromCaptionContent(
                readImportedText(*project.captionFilePath), *project.captionFileType);
        } catch (const std::exception&) {
            loaded.clear();
        }
        if (!loaded.isEmpty()) {
            loaded = Rules::sortedByPlaybackTime(loaded);
            notice = "Captions loaded.";
            // Each line stands for the clip a run made of it, or the clip made by hand it was saved
            // from: edits, merges, splits and deletions go to those clips by id.
            loaded = ClipRebuild::takingClipsOfLines(std::move(loaded), project.clips);
            if (ofCaptionFile)
                *ofCaptionFile = true;
        }
    }
    if (loaded.isEmpty()) {
        loaded = CaptionDraftFactory::segmentsFromClips(project.clips);
        // A caption clip stands for its line, not its widened times: those overlap their neighbours, and a
        // draft of them could never be saved. Saved, the lines are cut into these very clips again.
        for (qsizetype i = 0; i < loaded.size(); ++i) {
            const ClipEntry& clip = project.clips[i];
            if (!clip.captionType)
                continue;
            const auto [start, end] = ClipRebuild::lineTimesOfCut(clip.startTime, clip.endTime);
            loaded[i].startTime = start;
            loaded[i].endTime = end;
        }
        if (!loaded.isEmpty())
            notice = "Clips loaded.";
    }
    return loaded;
}

QSet<QUuid> CaptionEditorController::handMadeClipsOf(const ClipProject& project)
{
    QSet<QUuid> ids;
    for (const ClipEntry& clip : project.clips)
        if (!clip.captionType)
            ids.insert(clip.id);
    return ids;
}

CaptionEditorController::CaptionsSignature CaptionEditorController::captionsSignature(const ClipProject& project)
{
    return { project.captionFilePath, project.captionFileType, project.clipsCaptionHash };
}

namespace {

// The same lines at the same times, whatever their ids, as a caption file writes them (times in
// hundredths, white space collapsed).
bool sameLines(const QList<CaptionDraftSegment>& a, const QList<CaptionDraftSegment>& b)
{
    const auto sameTime = [](const std::optional<double>& x, const std::optional<double>& y) {
        return x.has_value() == y.has_value() && (!x || std::abs(*x - *y) < 0.006);
    };
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i].trimmedText().simplified() != b[i].trimmedText().simplified()
            || !sameTime(a[i].startTime, b[i].startTime) || !sameTime(a[i].endTime, b[i].endTime))
            return false;
    return true;
}

} // namespace

void CaptionEditorController::followProject()
{
    if (!m_hasLoadedDraft || !m_store)
        return;
    const std::optional<ClipProject> project = m_store->project(m_projectID);
    if (!project)
        return;
    // A save whose file is still being written holds no list yet: its own change comes with it.
    if (m_pendingSave && !m_pendingSave->written)
        return;
    const CaptionsSignature now = captionsSignature(*project);
    if (m_pendingSave && m_baseTakenForSave != m_pendingSave->generation) {
        // The first look after a save was handed over sees that save's own change: no change under the draft.
        m_baseTakenForSave = m_pendingSave->generation;
        m_captionsBase = now;
        m_baseOfCaptionFile = true;
        return;
    }
    if (now == m_captionsBase)
        return;
    // The run of the caption file the draft's lines already are has landed (this editor's own save's, or
    // that of an import the draft took up): the file is the same, only its clips were cut. Reading it again
    // would make the whole draft for nothing.
    if (m_captionsBase && m_baseOfCaptionFile && now.captionFilePath
        && now.captionFilePath == m_captionsBase->captionFilePath
        && now.captionFileType == m_captionsBase->captionFileType) {
        m_captionsBase = now;
        return;
    }
    // A caption file is taken in before its run cuts the clips; the lines are the file's already.
    const char* notice = nullptr;
    const QList<CaptionDraftSegment> lines = draftOf(*project, notice, &m_baseOfCaptionFile);
    m_captionsBase = now;
    ChangeScope scope(this);
    // A save under way holds what the project has as the draft's: its run may land before the save is told.
    const QList<CaptionDraftSegment>& saved = m_pendingSave ? m_pendingSave->segments : m_savedSegments;
    const bool changed = !sameLines(lines, saved);
    if (!changed || m_segments != saved || m_pendingSave) {
        // The learner's edits stay; a save asks before it replaces what the learner has not seen (nothing, when
        // the project's lines are the draft's own again).
        if (changed != m_captionsChangedUnderDraft) {
            m_captionsChangedUnderDraft = changed;
            Q_EMIT statusChanged();
        }
        return;
    }
    m_pendingDragSnapshot.reset();
    takeUpDraft(*project, lines, notice);
}

bool CaptionEditorController::saveReplacingNewerCaptions()
{
    if (!save())
        return false;
    // The learner has said yes: the project's captions are this draft's from here.
    if (std::exchange(m_captionsChangedUnderDraft, false))
        Q_EMIT statusChanged();
    return true;
}

void CaptionEditorController::takeSavedClips(QList<CaptionDraftSegment>& saved, const QList<QUuid>& lineClips,
    const QHash<QUuid, bool>& kindsBefore, const QList<QUuid>& draftClipIDs)
{
    // The draft goes on from what the save made: each line stands for its clip now (a line added or
    // split off has one of its own), so a later save in this session finds the same clips again.
    if (lineClips.size() != saved.size())
        return;
    const QSet<QUuid> kept(lineClips.cbegin(), lineClips.cend());
    // What the save took away: a clip a line stood for went into that line's clip, one of the draft
    // no line stood for was deleted. An undo may bring back a line that stands for one of them.
    const auto takenAway = [&](const QUuid& id, const QUuid& into) {
        const auto kind = kindsBefore.constFind(id);
        if (kind != kindsBefore.cend() && !kept.contains(id) && !m_clipsSavedAway.contains(id))
            m_clipsSavedAway.insert(id, { *kind, into });
    };
    // A half a save made that went back into its source (its split undone): a line that stands for it
    // in a state a redo brings back is a half of that source again, with what a split gives a half.
    QHash<QUuid, QUuid> halvesBack;
    for (qsizetype n = 0; n < saved.size(); ++n) {
        for (const QUuid& id : saved[n].clips) {
            takenAway(id, lineClips[n]);
            const auto half = m_savedHalves.constFind(id);
            if (half != m_savedHalves.cend() && !kept.contains(id) && savedInto(*half) == lineClips[n]) {
                halvesBack.insert(id, lineClips[n]);
                m_savedHalves.erase(half);
            }
        }
    }
    for (const QUuid& id : draftClipIDs)
        takenAway(id, {});
    QHash<QUuid, CaptionEditorHistory::SavedLine> changed;
    QList<CaptionEditorHistory::SavedFold> folds;
    for (qsizetype n = 0; n < saved.size(); ++n) {
        const QList<QUuid> now { lineClips[n] };
        if (lineClips[n].isNull() || saved[n].clips == now)
            continue;
        // A clip the save made for a split half, or for a line whose clip an earlier save took into
        // another, goes back where it came from in a state without its line.
        const QList<QUuid>& was = saved[n].clips;
        if (!kindsBefore.contains(lineClips[n]) && !was.isEmpty()) {
            const auto source
                = std::find_if(was.cbegin(), was.cend(), [&](const QUuid& id) { return kindsBefore.contains(id); });
            const QUuid into = savedInto(source != was.cend() ? *source : was.first());
            if (!into.isNull() && into != lineClips[n])
                folds.append({ saved[n].id, lineClips[n], into });
            // Its source was still there: the save made it a half of a split.
            if (source != was.cend())
                m_savedHalves.insert(lineClips[n], *source);
        }
        changed.insert(saved[n].id, { saved[n].clips, now });
        saved[n].clips = now;
    }
    // The draft may have changed while the file was written (and a save of it may wait its turn): its lines
    // take their clips by id.
    const auto takeClips = [&](QList<CaptionDraftSegment>& segments) {
        for (CaptionDraftSegment& segment : segments)
            if (const auto line = changed.constFind(segment.id); line != changed.cend() && segment.clips == line->was)
                segment.clips = line->now;
    };
    if (!changed.isEmpty()) {
        takeClips(m_segments);
        if (m_queuedSave)
            takeClips(*m_queuedSave);
    }
    // Undo and redo reach the same clips: a split or an added line redone after the save is the
    // clip the save made of it.
    m_history.takeSavedLines(changed);
    m_history.takeSavedFolds(folds);
    m_history.takeHalvesBack(halvesBack);
    // An undo made while the file was written left the draft as a state the history no longer holds.
    CaptionEditorHistory::foldSavedClips(m_segments, folds);
    CaptionEditorHistory::takeHalvesBack(m_segments, halvesBack);
    if (m_queuedSave) {
        CaptionEditorHistory::foldSavedClips(*m_queuedSave, folds);
        CaptionEditorHistory::takeHalvesBack(*m_queuedSave, halvesBack);
    }
    m_pendingDragSnapshot.reset();
    m_draftClipIDs = lineClips;
    if (const auto project = m_store->project(m_projectID))
        m_handMadeClipIDs = handMadeClipsOf(*project);
    for (auto it = m_clipsSavedAway.cbegin(); it != m_clipsSavedAway.cend(); ++it)
        if (it->handMade)
            m_handMadeClipIDs.insert(it.key());
}

QUuid CaptionEditorController::savedInto(QUuid id) const
{
    // A clip is taken into one that stays with the save, so each step is a later save: the count
    // only guards the loop.
    for (qsizetype steps = 0; steps <= m_clipsSavedAway.size(); ++steps) {
        const auto away = m_clipsSavedAway.constFind(id);
        if (away == m_clipsSavedAway.cend())
            return id;
        id = away->into;
        if (id.isNull())
            return id;
    }
    return {};
}

QList<CaptionDraftSegment> CaptionEditorController::withClipsOfProject(QList<CaptionDraftSegment> segments)
{
    const auto project = m_store ? m_store->project(m_projectID) : std::nullopt;
    if (!project || project->clips.isEmpty())
        return segments;
    // The clips the save would delete unless a line takes them.
    QSet<QUuid> drafted(m_draftClipIDs.cbegin(), m_draftClipIDs.cend());
    for (const CaptionDraftSegment& s : std::as_const(m_segments))
        for (const QUuid& id : s.clips)
            drafted.insert(id);
    segments = ClipRebuild::takingClipsOfImportedLines(std::move(segments), project->clips, drafted);
    // A clip made by hand since the draft was made keeps its own times too.
    m_handMadeClipIDs.unite(handMadeClipsOf(*project));
    return segments;
}

QSet<QUuid> CaptionEditorController::freelyTimedSegments(const QList<CaptionDraftSegment>& segments) const
{
    // Lines of clips made by hand keep their own times: they may overlap or start together.
    QSet<QUuid> ids;
    if (m_handMadeClipIDs.isEmpty())
        return ids;
    for (const CaptionDraftSegment& s : segments)
        if (!s.clips.isEmpty() && m_handMadeClipIDs.contains(s.clips.first()))
            ids.insert(s.id);
    return ids;
}

void CaptionEditorController::selectFirstSegment()
{
    ChangeScope scope(this);
    if (m_segments.isEmpty()) {
        m_selectedSegmentID.reset();
        m_selectedSegmentIDs.clear();
        m_anchor.reset();
        return;
    }
    selectAlone(m_segments.first().id);
}

void CaptionEditorController::selectAlone(const QUuid& id)
{
    m_selectedSegmentID = id;
    m_selectedSegmentIDs = { id };
    m_anchor = id;
}

// --- Commands -------------------------------------------------------------------------------

void CaptionEditorController::recordUndoSnapshot()
{
    ChangeScope scope(this);
    m_history.record(currentSnapshot());
    scope.recorded();
}

void CaptionEditorController::reindexSegments()
{
    m_segments = Rules::sortedByPlaybackTime(std::move(m_segments));
    // The selection keeps the captions still there: looked up in the (small) selection, not a set of every caption.
    if (!m_selectedSegmentIDs.isEmpty()) {
        QSet<QUuid> present;
        for (const CaptionDraftSegment& s : std::as_const(m_segments))
            if (m_selectedSegmentIDs.contains(s.id))
                present.insert(s.id);
        if (present.size() != m_selectedSegmentIDs.size())
            m_selectedSegmentIDs.intersect(present);
    }
    const auto lastSelected = [this]() -> std::optional<QUuid> {
        for (qsizetype i = m_segments.size() - 1; i >= 0; --i)
            if (m_selectedSegmentIDs.contains(m_segments[i].id))
                return m_segments[i].id;
        return std::nullopt;
    };
    if (m_selectedSegmentID && !m_selectedSegmentIDs.contains(*m_selectedSegmentID))
        m_selectedSegmentID = lastSelected();
    if (!m_selectedSegmentID && !m_selectedSegmentIDs.isEmpty())
        m_selectedSegmentID = lastSelected();
}

void CaptionEditorController::setError(const QString& message)
{
    m_errorMessage = message;
}

void CaptionEditorController::addSegmentAtPlayhead()
{
    ChangeScope scope(this);
    const double D = timelineDuration();
    const double t = m_audio ? m_audio->currentTime() : 0;
    CaptionDraftSegment segment;
    segment.id = QUuid::createUuid();
    segment.index = m_segments.size() + 1;
    segment.text = text("New caption");
    const double start = std::min(std::max(D - Rules::minimumLength, 0.0), std::max(std::isfinite(t) ? t : 0, 0.0));
    segment.startTime = start;
    segment.endTime = std::min(start + Rules::defaultLength, D);
    recordUndoSnapshot();
    m_segments = Rules::insert(segment, m_segments, m_selectedSegmentID);
    selectAlone(segment.id);
    showCaptionEditorNotification(text("Caption segment added."), LumaroNotificationKind::success);
    setError(QString());
}

void CaptionEditorController::splitSelectedSegment()
{
    if (!m_selectedSegmentID)
        return;
    const qsizetype i = positionOf(*m_selectedSegmentID);
    if (i < 0)
        return;
    ChangeScope scope(this);
    const auto result = Rules::split(m_segments[i]);
    if (!result) {
        setError(text("This caption cannot be split."));
        return;
    }
    recordUndoSnapshot();
    m_segments[i] = result->first;
    m_segments.insert(i + 1, result->second);
    selectAlone(result->second.id);
    reindexSegments();
    showCaptionEditorNotification(text("Caption split."), LumaroNotificationKind::success);
    setError(QString());
}

void CaptionEditorController::mergeSelectedSegments()
{
    ChangeScope scope(this);
    const auto merge = Rules::mergeSelection(m_segments, m_selectedSegmentIDs);
    if (!merge) {
        setError(text("Select two or more captions to merge."));
        return;
    }
    recordUndoSnapshot();
    CaptionDraftSegment merged = m_segments[merge->rangeStart];
    merged.text = merge->mergedText;
    merged.startTime = merge->startTime;
    merged.endTime = merge->endTime;
    merged.clips = merge->clips;
    m_segments.remove(merge->rangeStart, merge->rangeEnd - merge->rangeStart);
    m_segments.insert(merge->rangeStart, merged);
    selectAlone(merged.id);
    reindexSegments();
    showCaptionEditorNotification(text("Captions merged."), LumaroNotificationKind::success);
    setError(QString());
}

void CaptionEditorController::moveSelectedSegment(int offset)
{
    if (!m_selectedSegmentID)
        return;
    const qsizetype i = positionOf(*m_selectedSegmentID);
    if (i < 0 || i + offset < 0 || i + offset >= m_segments.size())
        return;
    ChangeScope scope(this);
    recordUndoSnapshot();
    m_segments.move(i, i + offset);
    m_selectedSegmentIDs = { *m_selectedSegmentID };
    m_anchor = m_selectedSegmentID;
    reindexSegments();
}

void CaptionEditorController::deleteSelectedSegment()
{
    QSet<QUuid> ids = m_selectedSegmentIDs;
    if (ids.isEmpty() && m_selectedSegmentID)
        ids = { *m_selectedSegmentID };
    if (ids.isEmpty())
        return;
    qsizetype first = -1;
    for (qsizetype i = 0; i < m_segments.size(); ++i) {
        if (ids.contains(m_segments[i].id)) {
            first = i;
            break;
        }
    }
    if (first < 0)
        return;
    ChangeScope scope(this);
    recordUndoSnapshot();
    m_segments.removeIf([&](const CaptionDraftSegment& s) { return ids.contains(s.id); });
    if (m_segments.isEmpty()) {
        m_selectedSegmentID.reset();
        m_selectedSegmentIDs.clear();
        m_anchor.reset();
    } else {
        selectAlone(m_segments[std::min(first, m_segments.size() - 1)].id);
    }
    reindexSegments();
}

void CaptionEditorController::placeSegmentOnTimeline(const QUuid& id, double seconds)
{
    const qsizetype i = positionOf(id);
    if (i < 0 || !std::isfinite(seconds))
        return;
    ChangeScope scope(this);
    m_pendingDragSnapshot.reset(); // the drop records its own step
    recordUndoSnapshot();
    CaptionDraftSegment& s = m_segments[i];
    const double length = !s.endTime ? Rules::defaultLength
                                     : std::max(*s.endTime - s.startTime.value_or(seconds), Rules::minimumLength);
    const double start = std::max(0.0, std::min(std::max(timelineDuration() - Rules::minimumLength, 0.0), seconds));
    m_segments[i].startTime = start;
    m_segments[i].endTime = std::min(start + length, timelineDuration());
    selectAlone(id);
    reindexSegments();
}

void CaptionEditorController::restoreSnapshot(const CaptionEditorSnapshot& snapshot)
{
    m_segments = snapshot.segments;
    m_selectedSegmentID = snapshot.selectedSegmentID;
    m_selectedSegmentIDs = snapshot.selectedSegmentIDs;
    m_anchor = snapshot.selectedSegmentID;
}

void CaptionEditorController::undoCaptionEdit()
{
    ChangeScope scope(this);
    m_pendingDragSnapshot.reset();
    if (const auto result = m_history.undo(currentSnapshot()))
        restoreSnapshot(*result);
}

void CaptionEditorController::redoCaptionEdit()
{
    ChangeScope scope(this);
    m_pendingDragSnapshot.reset();
    if (const auto result = m_history.redo(currentSnapshot()))
        restoreSnapshot(*result);
}

void CaptionEditorController::updateSelectedSegment(qsizetype position, const CaptionDraftSegment& segment)
{
    if (position < 0 || position >= m_segments.size() || m_segments.at(position) == segment)
        return;
    ChangeScope scope(this);
    recordUndoSnapshot();
    m_segments[position] = segment;
    reindexSegments();
}

void CaptionEditorController::updatePrimarySegment(const CaptionDraftSegment& segment)
{
    if (!m_selectedSegmentID)
        return;
    updateSelectedSegment(positionOf(*m_selectedSegmentID), segment);
}

void CaptionEditorController::setSegmentsFromTimeline(const QList<CaptionDraftSegment>& segments)
{
    ChangeScope scope(this);
    m_segments = segments;
    reindexSegments();
}

// --- Selection ------------------------------------------------------------------------------

void CaptionEditorController::setSelectedSegmentIDs(const QSet<QUuid>& ids)
{
    ChangeScope scope(this);
    const QSet<QUuid> old = m_selectedSegmentIDs;
    const auto sync = CaptionEditorSelectionRules::sync(old, ids, m_selectedSegmentID, m_anchor, m_segments);
    m_selectedSegmentID = sync.selectedSegmentID;
    m_anchor = sync.selectionAnchorSegmentID;
    m_selectedSegmentIDs = sync.selectedSegmentIDs;
}

CaptionEditorSelectionSync CaptionEditorController::clickSegment(const QUuid& id, Qt::KeyboardModifiers modifiers)
{
    ChangeScope scope(this);
    const auto result = CaptionEditorSelectionRules::clickSelection(
        id, modifiers, m_selectedSegmentID, m_selectedSegmentIDs, m_segments);
    if (modifiers.testFlag(Qt::ControlModifier) && !modifiers.testFlag(Qt::ShiftModifier)) {
        // The rule's own result is the selection; its anchor stays only while it is still selected, so the
        // normalisation can never add back the caption just deselected.
        m_selectedSegmentID = result.selectedSegmentID;
        m_selectedSegmentIDs = result.selectedSegmentIDs;
        m_anchor = result.selectionAnchorSegmentID;
        if (m_anchor && !m_selectedSegmentIDs.contains(*m_anchor)) {
            const QList<QUuid> order = CaptionEditorSelectionRules::sortedIDs(m_selectedSegmentIDs, m_segments);
            m_anchor = order.isEmpty() ? std::nullopt : std::optional<QUuid>(order.first());
        }
        return { m_selectedSegmentID, m_anchor, m_selectedSegmentIDs };
    }
    const QSet<QUuid> old = m_selectedSegmentIDs;
    m_selectedSegmentID = result.selectedSegmentID;
    if (result.selectedSegmentIDs != old) {
        const auto sync = CaptionEditorSelectionRules::sync(
            old, result.selectedSegmentIDs, m_selectedSegmentID, m_anchor, m_segments);
        m_selectedSegmentID = sync.selectedSegmentID;
        m_anchor = sync.selectionAnchorSegmentID;
        m_selectedSegmentIDs = sync.selectedSegmentIDs;
    }
    return { m_selectedSegmentID, m_anchor, m_selectedSegmentIDs };
}

void CaptionEditorController::extendSelection(const QUuid& id)
{
    if (positionOf(id) < 0)
        return;
    ChangeScope scope(this);
    const auto result = CaptionEditorSelectionRules::extendSelection(id, m_anchor, m_selectedSegmentID, m_segments);
    m_selectedSegmentID = result.selectedSegmentID;
    m_anchor = result.selectionAnchorSegmentID;
    m_selectedSegmentIDs = result.selectedSegmentIDs;
}

void CaptionEditorController::selectAllSegments(const std::optional<QUuid>& current)
{
    if (m_segments.isEmpty())
        return;
    ChangeScope scope(this);
    const auto result = CaptionEditorSelectionRules::selectAll(current, m_anchor, m_segments);
    m_selectedSegmentID = result.selectedSegmentID;
    m_anchor = result.selectionAnchorSegmentID;
    m_selectedSegmentIDs = result.selectedSegmentIDs;
}

void CaptionEditorController::requestListReveal()
{
    ++m_listRevealRequest;
    Q_EMIT listRevealRequested();
}

void CaptionEditorController::requestTimelineReveal()
{
    ++m_timelineRevealRequest;
    Q_EMIT timelineRevealRequested();
}

// --- Timeline host --------------------------------------------------------------------------

CaptionEditorSelectionSync CaptionEditorController::selectSegment(const QUuid& id, Qt::KeyboardModifiers modifiers)
{
    const auto result = clickSegment(id, modifiers);
    requestListReveal();
    return result;
}

CaptionEditorSelectionSync CaptionEditorController::activateSegmentWithinExistingSelection(const QUuid& id)
{
    ChangeScope scope(this);
    m_selectedSegmentID = id;
    const QList<QUuid> order = CaptionEditorSelectionRules::sortedIDs(m_selectedSegmentIDs, m_segments);
    requestListReveal();
    return { id, order.isEmpty() ? std::nullopt : std::optional<QUuid>(order.first()), m_selectedSegmentIDs };
}

CaptionEditorSelectionSync CaptionEditorController::selectMarquee(const QSet<QUuid>& ids)
{
    ChangeScope scope(this);
    const auto result = CaptionEditorSelectionRules::marqueeSelection(ids, m_segments);
    m_selectedSegmentID = result.selectedSegmentID;
    m_selectedSegmentIDs = result.selectedSegmentIDs;
    m_anchor = result.selectionAnchorSegmentID;
    requestListReveal();
    return result;
}

void CaptionEditorController::recordPendingDragSnapshot()
{
    if (!m_pendingDragSnapshot)
        return;
    ChangeScope scope(this);
    m_history.record(*m_pendingDragSnapshot);
    scope.recorded();
    m_pendingDragSnapshot.reset();
}

void CaptionEditorController::updateTiming(const QUuid& id, double startTime, double endTime)
{
    ChangeScope scope(this);
    recordPendingDragSnapshot();
    m_segments = Rules::applyingTimelineTiming(m_segments, id, startTime, endTime);
    reindexSegments();
}

void CaptionEditorController::setTimelineSegments(const QList<CaptionDraftSegment>& segments)
{
    ChangeScope scope(this);
    recordPendingDragSnapshot();
    m_segments = segments;
    reindexSegments();
}

void CaptionEditorController::seek(double seconds)
{
    if (m_audio)
        m_audio->seek(seconds);
}

void CaptionEditorController::segmentDragStarted()
{
    // A press that never moves records nothing; the first movement records the state from before it.
    m_pendingDragSnapshot = currentSnapshot();
    pauseAudio();
}

void CaptionEditorController::segmentInteractionEnded()
{
    m_pendingDragSnapshot.reset();
}

// --- Saving and imports ---------------------------------------------------------------------

bool CaptionEditorController::saveToProject()
{
    if (m_captionsChangedUnderDraft) {
        Q_EMIT saveNeedsConfirmation();
        return false;
    }
    return save();
}

bool CaptionEditorController::save()
{
    ChangeScope scope(this);
    if (const auto message = validationMessage()) {
        setError(*message);
        return false;
    }
    if (m_store && (m_pendingSave || m_queuedSave)) {
        // Every press is a save. One asked for while another is under way follows it once it has landed,
        // and the draft it saves is the one of the latest press.
        m_queuedSave = m_segments;
        return true;
    }
    return handOver(m_segments);
}

void CaptionEditorController::saveQueued()
{
    if (!m_queuedSave || m_pendingSave)
        return;
    const QList<CaptionDraftSegment> draft = *std::exchange(m_queuedSave, std::nullopt);
    ChangeScope scope(this);
    // The save before it may have failed (the learner was told): this one is tried all the same.
    if (!handOver(draft))
        Q_EMIT saveFinished(false);
}

void CaptionEditorController::followWithQueuedSave()
{
    // On the event loop: what the outcome of the save before it set off runs first.
    if (m_queuedSave)
        QMetaObject::invokeMethod(this, &CaptionEditorController::saveQueued, Qt::QueuedConnection);
}

bool CaptionEditorController::handOver(const QList<CaptionDraftSegment>& draft)
{
    ChangeScope scope(this);
    try {
        if (!m_store)
            throw LumaroError(LumaroError::Kind::failedToCopyImportedFile);
        // Each line written, in order, with the clips it stands for. A draft that stands for no clip
        // leaves the clips to the run of the new file.
        std::optional<ClipDraftLines> record;
        QHash<QUuid, bool> kindsBefore;
        const bool standsForClips = !m_draftClipIDs.isEmpty()
            || std::any_of(
                draft.cbegin(), draft.cend(), [](const CaptionDraftSegment& s) { return !s.clips.isEmpty(); });
        if (standsForClips) {
            record = ClipDraftLines { m_draftClipIDs, {} };
            record->lines.reserve(draft.size());
            for (const CaptionDraftSegment& s : draft)
                record->lines.append({ s.clips, s.startTime.value_or(0), s.endTime });
            for (auto it = m_clipsSavedAway.cbegin(); it != m_clipsSavedAway.cend(); ++it)
                if (it->handMade)
                    record->handMadeSavedAway.insert(it.key());
            if (const auto project = m_store->project(m_projectID)) {
                kindsBefore.reserve(project->clips.size());
                for (const ClipEntry& clip : project->clips)
                    kindsBefore.insert(clip.id, !clip.captionType);
            }
        }
        // The text is made and written off the GUI thread, and the project list that names the file on
        // the store's writer thread: the window goes on meanwhile, and the draft counts as unsaved until
        // the list is on disk.
        const QPointer<CaptionEditorController> self(this);
        m_store->saveEditorDraft(m_projectID, draft, freelyTimedSegments(draft), record,
            [self](const ProjectStore::EditorSaveOutcome& outcome) {
                if (self)
                    self->editorSaveWritten(outcome);
            });
        m_pendingSave = PendingSave { 0, false, draft, std::move(kindsBefore), m_draftClipIDs };
    } catch (const std::exception& error) {
        const auto message = validationMessage();
        setError(message ? *message : formattedError(m_language, "Couldn’t update captions. %@", error));
        return false;
    }
    return true;
}

void CaptionEditorController::editorSaveWritten(const ProjectStore::EditorSaveOutcome& outcome)
{
    if (!m_pendingSave || m_pendingSave->written)
        return;
    {
        ChangeScope scope(this);
        try {
            if (outcome.error)
                std::rethrow_exception(outcome.error);
            // A message the store raised while saving (the list could not even be handed to its writer)
            // is this save's failure; older messages of the store are not.
            if (outcome.raised)
                throw StoreFailure(*outcome.raised);
            takeSavedClips(
                m_pendingSave->segments, outcome.lineClips, m_pendingSave->kindsBefore, m_pendingSave->draftClipIDs);
            // What the save took away is known now: the hash of the project's clips goes.
            m_pendingSave->kindsBefore = {};
            m_pendingSave->draftClipIDs = {};
            m_pendingSave->written = true;
            if (!outcome.generation) {
                finishSave(std::nullopt); // nothing was left to write
                return;
            }
            m_pendingSave->generation = *outcome.generation;
            return;
        } catch (const std::exception& error) {
            m_pendingSave.reset();
            const auto message = validationMessage();
            setError(message ? *message : formattedError(m_language, "Couldn’t update captions. %@", error));
        }
    }
    Q_EMIT saveFinished(false);
    followWithQueuedSave();
}

void CaptionEditorController::projectsSaveLanded(quint64 generation, const std::optional<StoreFileFailure>& failure)
{
    if (m_pendingSave && m_pendingSave->written && generation >= m_pendingSave->generation)
        finishSave(failure);
}

void CaptionEditorController::finishSave(const std::optional<StoreFileFailure>& failure)
{
    const PendingSave save = *std::exchange(m_pendingSave, std::nullopt);
    {
        ChangeScope scope(this);
        if (failure) {
            setError(formattedError(m_language, "Couldn’t update captions. %@", StoreFailure(failure->message())));
        } else {
            m_savedSegments = save.segments;
            showCaptionEditorNotification(text("LRC saved to project."), LumaroNotificationKind::success);
            setError(QString());
        }
    }
    Q_EMIT saveFinished(!failure);
    followWithQueuedSave();
}

void CaptionEditorController::reportImportFailure(const std::exception& error)
{
    ChangeScope scope(this);
    setError(formattedError(m_language, "Couldn’t update captions. %@", error));
}

bool CaptionEditorController::replaceDraft(const QList<CaptionDraftSegment>& segments, bool sort, const char* notice)
{
    ChangeScope scope(this);
    recordUndoSnapshot();
    m_segments = segments;
    if (sort)
        reindexSegments();
    selectFirstSegment();
    showCaptionEditorNotification(text(notice), LumaroNotificationKind::success);
    setError(QString());
    return true;
}

bool CaptionEditorController::importPlainText(const QString& text)
{
    const auto segments = CaptionDraftFactory::segmentsFromPlainText(text, timelineDuration());
    if (segments.isEmpty()) {
        reportImportFailure(LumaroError(LumaroError::Kind::emptyCaptionFile));
        return false;
    }
    return takeImport(segments, false, "Text loaded.");
}

bool CaptionEditorController::importPlainTextFile(const QString& path)
{
    QString text;
    try {
        text = readImportedText(path);
    } catch (const std::exception& error) {
        reportImportFailure(error);
        return false;
    }
    return importPlainText(text);
}

bool CaptionEditorController::importTimedCaptionFile(const QString& path)
{
    const auto type = timedCaptionType(path);
    if (!type) {
        reportImportFailure(LumaroError(LumaroError::Kind::unsupportedCaptionFile));
        return false;
    }
    QList<CaptionDraftSegment> segments;
    try {
        segments = CaptionDraftFactory::segmentsFromCaptionContent(readImportedText(path), *type);
        checkTimes(segments);
        if (segments.isEmpty())
            throw LumaroError(LumaroError::Kind::emptyCaptionFile);
    } catch (const std::exception& error) {
        reportImportFailure(error);
        return false;
    }
    return takeImport(segments, true, "Timed captions loaded.");
}

bool CaptionEditorController::takeImport(const QList<CaptionDraftSegment>& segments, bool sort, const char* notice)
{
    if (!m_store)
        return replaceDraft(segments, sort, notice);
    // A save still being written changes the clips the lines pair with: the import follows it.
    const QPointer<CaptionEditorController> self(this);
    m_store->afterEditorSave(m_projectID, [self, segments, sort, notice] {
        if (self)
            self->replaceDraft(self->withClipsOfProject(segments), sort, notice);
    });
    return true;
}

void CaptionEditorController::showCaptionEditorNotification(const QString& message, LumaroNotificationKind kind)
{
    m_notificationMessage = message;
    m_notificationKind = kind;
    Q_EMIT notificationChanged();
    m_notificationExpiry = m_scheduler->schedule(std::chrono::milliseconds(notificationDurationMs), [this] {
        m_notificationMessage.clear();
        Q_EMIT notificationChanged();
    });
}

// --- Playback -------------------------------------------------------------------------------

void CaptionEditorController::pauseAudio()
{
    if (m_audio)
        m_audio->pausePlayback();
}

void CaptionEditorController::toggleSelectedSegmentPlayback()
{
    if (!m_audio || !m_audio->player())
        return;
    if (m_audio->isPlaying()) {
        pauseAudio();
    } else {
        if (const auto start = CaptionEditorPlaybackRules::selectedStartTimeForPlayback(
                m_audio->currentTime(), selectedPlaybackSegment()))
            m_audio->seek(*start);
        m_audio->play();
    }
    publishCaptionEditorPlaybackState();
}

void CaptionEditorController::publishCaptionEditorPlaybackState()
{
    const bool hasPlayer = m_audio && m_audio->player();
    CaptionEditorPlaybackReport report;
    report.projectID = m_projectID;
    report.playback = LumaroPlaybackSurfaceState(hasPlayer, hasPlayer, m_audio && m_audio->isPlaying());
    CommandCenter::defaultCenter().post(CommandName::lumaroCaptionEditorPlaybackChanged, report.userInfo());
}

void CaptionEditorController::publishInactiveCaptionEditorPlaybackState()
{
    CaptionEditorPlaybackReport report;
    report.projectID = m_projectID;
    report.playback = LumaroPlaybackSurfaceState::inactive();
    CommandCenter::defaultCenter().post(CommandName::lumaroCaptionEditorPlaybackChanged, report.userInfo());
}

} // namespace lumaro
