/*
 * Keeps one project's study screen in step with the project store and the playback session,
 * reading the project fresh from the store on every call rather than holding a copy. Clip
 * selection is delegated to m_selection, learning analysis to LearningAnalysisRequests and speech
 * to PronunciationRequests, whose change signals are forwarded as this object's changed. Store, AI
 * settings and session changes all lead to evaluate, which compares remembered signatures with
 * current ones, re-syncs playback or notifies the learning requests when they differ, and then
 * emits selectionChanged and changed. appear must run once the project exists before evaluate does
 * more than track whether the project is present; menu commands reach the controller only between
 * installCommandObservers and removeCommandObservers.
 */
#include "ui/study/StudyScreenController.h"

#include "ai/AIProviderSettingsStore.h"
#include "playback/CommandNames.h"
#include "playback/PlaybackLoopController.h"
#include "playback/ProjectPlaybackSession.h"
#include "store/ProjectStore.h"
#include "support/LumaroError.h"
#include "support/Uuid.h"
#include "ui/kit/FilePicker.h"
#include "ui/kit/ProjectArtwork.h"
#include "ui/l10n/LocalizedNames.h"
#include "ui/l10n/LumaroLocalization.h"
#include "ui/study/LearningAnalysisRequests.h"
#include "ui/study/LearningSpeechPlayer.h"
#include "ui/study/PronunciationRequests.h"

#include <QStringList>
#include <cmath>

namespace lumaro {

StudyScreenController::StudyScreenController(const Inputs& inputs, QObject* parent)
    : QObject(parent)
    , m_inputs(inputs)
{
    // Every later step dereferences both the store and the session, and they are read through
    // m_inputs for the controller's whole life.
    Q_ASSERT(inputs.store && inputs.playbackSession);
    LearningAnalysisRequests::Context context;
    // The context lambdas capture this and read the project, selection and language at the time of
    // each call, so the learning requests always see the current state; both request objects are
    // children of this controller and go with it.
    context.project = [this] { return project(); };
    context.selectedClip = [this](const ClipProject& p) { return m_selection.selectedClip(p); };
    context.isFullVersionSelected = [this] { return m_selection.isFullVersionSelected(); };
    context.language = [this] { return language(); };
    context.openSettings = [this] {
        if (m_inputs.openSettings)
            m_inputs.openSettings();
    };
    m_learning = new LearningAnalysisRequests(*inputs.store, context, this);
    // Without a speech player in the inputs, pronunciation falls back to the shared player.
    m_pronunciation = new PronunciationRequests(
        *inputs.store, [this] { return language(); },
        inputs.speechPlayer ? *inputs.speechPlayer : LearningSpeechPlayer::shared(), this);
    connect(m_learning, &LearningAnalysisRequests::changed, this, &StudyScreenController::changed);
    connect(m_pronunciation, &PronunciationRequests::changed, this, &StudyScreenController::changed);

    // A store change is evaluated at once, unlike a session change, which is queued below.
    connect(inputs.store, &ProjectStore::projectsChanged, this, &StudyScreenController::evaluate);
    // A failed replacement leaves the project as it was: its message comes on its own.
    connect(inputs.store, &ProjectStore::importFailed, this, [this](const QUuid& projectID, const QString& message) {
        // Only failures for this screen's project are announced, and only after appear has run.
        if (projectID == m_inputs.projectID && m_appeared && m_inputs.onShowNotification)
            m_inputs.onShowNotification(localized(language(), message));
    });
    connect(&inputs.store->aiProviderSettings(), &AIProviderSettingsStore::providersChanged, this,
        &StudyScreenController::evaluate);
    // The session reports each step of a change (project, then selection, …); its hooks run once
    // the change is complete, on the next turn of the event loop.
    connect(inputs.playbackSession, &ProjectPlaybackSession::sessionChanged, this, [this] {
        // Coalesces a burst of sessionChanged signals into one queued evaluate; the flag is
        // cleared before evaluate runs, so a session change during that evaluate queues a new one.
        if (m_evaluationQueued)
            return;
        m_evaluationQueued = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_evaluationQueued = false;
                evaluate();
            },
            Qt::QueuedConnection);
    });
    // A file the player cannot open is said like a failed import, while this screen shows the
    // project that plays (the window's bar says it for a project played from elsewhere).
    connect(&inputs.playbackSession->playback(), &PlaybackLoopController::mediaLoadFailedChanged, this,
        [this](bool failed) {
            // Announced only when loading turns to failed, not when it clears.
            if (failed && showsPlayingProject() && m_inputs.onShowNotification)
                m_inputs.onShowNotification(
                    localized(language(), LumaroError(LumaroError::Kind::unsupportedMediaFile).description()));
        });
    // The starting presence lets the first evaluate emit projectPresenceChanged only on a real
    // change.
    m_projectPresent = project().has_value();
}

bool StudyScreenController::showsPlayingProject() const
{
    // The screen observes the menu commands exactly while it is shown.
    return observesCommands() && session().activeProjectID() == m_inputs.projectID;
}

// Cases in order: no project gives no notice; a project without an existing file but with a path
// or the missing flag gets the missing-file text; one with clips but no media gets the no-media
// text; no media and no clips gives none; an existing file gets the unplayable text only when the
// session failed to load it.
std::optional<QString> StudyScreenController::mediaNotice() const
{
    const auto p = project();
    if (!p)
        return std::nullopt;
    if (!p->hasExistingMediaFile()) {
        // A reference without its file: the file went missing (its reference is dropped when the
        // library opens, and the project remembers it).
        if (p->mediaFilePath || p->mediaFileMissing)
            return QStringLiteral("The media file of this project is missing. Import it again to play its clips.");
        // Clips without media the learner removed (or never imported).
        if (!p->clips.isEmpty())
            return QStringLiteral("This project has no media file. Import one to play its clips.");
        return std::nullopt;
    }
    // The session's load-failure state belongs to whatever it plays, so it is only consulted while
    // this screen shows the playing project.
    if (showsPlayingProject() && session().playback().hasMediaLoadFailed())
        return QStringLiteral("This media file can’t be played.");
    return std::nullopt;
}

StudyScreenController::~StudyScreenController()
{
    // Drops the command-center tokens so no observer outlives this controller.
    removeCommandObservers();
}

std::optional<ClipProject> StudyScreenController::project() const
{
    return m_inputs.store->project(m_inputs.projectID);
}

std::optional<ClipEntry> StudyScreenController::selectedClip() const
{
    const auto p = project();
    return p ? m_selection.selectedClip(*p) : std::nullopt;
}

void StudyScreenController::appear()
{
    const auto p = project();
    m_projectPresent = p.has_value();
    // Without a project the screen is not marked as appeared, so later evaluate calls only track
    // presence until the project comes back.
    if (!p) {
        Q_EMIT changed();
        return;
    }
    m_appeared = true;
    sync(*p);
    // The project is read again after sync, since syncing playback can change the stored record.
    if (const auto current = project())
        m_selection.applyClipSelectionRequest(m_inputs.clipSelectionRequest, *current, session());
    // Signatures are remembered after the sync and selection request, so the evaluate below does
    // not treat the controller's own changes as new ones.
    if (const auto current = project())
        rememberSignatures(*current);
    m_learning->autoGenerateMissingLearningAnalysis();
    Q_EMIT selectionChanged();
    Q_EMIT changed();
    evaluate();
}

void StudyScreenController::sync(const ClipProject& project)
{
    m_selection.syncPlayback(project, session());
}

void StudyScreenController::rememberSignatures(const ClipProject& project)
{
    m_playbackSignature = m_selection.playbackSignature(project);
    m_sessionSignature = session().stateSignature();
    m_learningSignature = m_learning->learningSignature(project);
    m_processError = project.processError;
}

void StudyScreenController::evaluate()
{
    // A nested call, such as from a signal emitted mid-evaluation, only asks the running loop for
    // another round.
    if (m_evaluating) {
        m_evaluateAgain = true;
        return;
    }
    m_evaluating = true;
    const QString before = m_selection.selectedClipIDString;
    // A few rounds at most: a sync can change the record, which changes the signature once.
    for (int round = 0; round < 4; ++round) {
        m_evaluateAgain = false;
        const auto p = project();
        if (!p) {
            if (m_projectPresent) {
                m_projectPresent = false;
                Q_EMIT projectPresenceChanged(false);
            }
            break;
        }
        // The project reappeared: the flag is cleared first because appear calls evaluate itself,
        // which must run instead of just asking for another round.
        if (!m_projectPresent) {
            m_projectPresent = true;
            Q_EMIT projectPresenceChanged(true);
            // The workspace comes back with its appear hook.
            m_evaluating = false;
            appear();
            return;
        }
        // Before appear, evaluation only tracks whether the project exists.
        if (!m_appeared)
            break;
        const QString playbackSignature = m_selection.playbackSignature(*p);
        const QString sessionSignature = session().stateSignature();
        // The new signatures are stored before syncing, so changes that sync itself makes show up
        // as a difference in the next round.
        if (playbackSignature != m_playbackSignature || sessionSignature != m_sessionSignature) {
            m_playbackSignature = playbackSignature;
            m_sessionSignature = sessionSignature;
            sync(*p);
        }
        const auto current = project();
        // Sync can remove the project; the next round's missing-project branch then reports it.
        if (!current)
            continue;
        const QString learningSignature = m_learning->learningSignature(*current);
        if (learningSignature != m_learningSignature) {
            m_learningSignature = learningSignature;
            m_learning->learningSignatureChanged();
        }
        if (current->processError != m_processError) {
            m_processError = current->processError;
            // Only a change to a non-empty error is announced; clearing the error is silent.
            if (m_processError && !m_processError->isEmpty() && m_inputs.onShowNotification)
                m_inputs.onShowNotification(localized(language(), *m_processError));
        }
        const auto latest = project();
        // Ends the loop when no nested call came in and all three signatures still match the
        // remembered ones after this round's work; any mismatch runs another round.
        if (!m_evaluateAgain && latest && m_selection.playbackSignature(*latest) == m_playbackSignature
            && session().stateSignature() == m_sessionSignature
            && m_learning->learningSignature(*latest) == m_learningSignature)
            break;
    }
    m_evaluating = false;
    // selectionChanged fires only when the selected ID text differs from the start of this call;
    // changed always fires.
    if (before != m_selection.selectedClipIDString)
        Q_EMIT selectionChanged();
    Q_EMIT changed();
}

void StudyScreenController::setClipSelectionRequest(const std::optional<ProjectClipSelectionRequest>& request)
{
    if (m_inputs.clipSelectionRequest == request)
        return;
    // The request is kept even before appear, which applies it when the screen shows.
    m_inputs.clipSelectionRequest = request;
    if (!m_appeared)
        return;
    if (const auto p = project()) {
        m_selection.applyClipSelectionRequest(request, *p, session());
        m_learning->autoGenerateMissingLearningAnalysis();
    }
    evaluate();
    Q_EMIT selectionChanged();
}

void StudyScreenController::setMainWindowFullScreen(bool fullScreen)
{
    if (m_inputs.isMainWindowFullScreen == fullScreen)
        return;
    m_inputs.isMainWindowFullScreen = fullScreen;
    Q_EMIT changed();
}

void StudyScreenController::setLanguage(LumaroLanguage language)
{
    if (m_inputs.language == language)
        return;
    m_inputs.language = language;
    // Localized texts, such as notifications, depend on the language, so the screen is
    // re-evaluated.
    evaluate();
}

void StudyScreenController::selectClip(const ClipEntry& clip)
{
    const auto p = project();
    if (!p)
        return;
    m_selection.selectClip(clip, *p, session());
    evaluate();
    Q_EMIT selectionChanged();
}

void StudyScreenController::selectFullVersion()
{
    const auto p = project();
    if (!p)
        return;
    m_selection.selectFullVersion(*p, session());
    evaluate();
    Q_EMIT selectionChanged();
}

bool StudyScreenController::moveSelection(ClipNavigationDirection direction)
{
    // Selection moves are tried even without a project; the selection decides, and nothing is
    // emitted if it did not move.
    const bool moved = m_selection.moveSelection(direction, project(), session());
    if (moved) {
        evaluate();
        Q_EMIT selectionChanged();
    }
    return moved;
}

void StudyScreenController::installCommandObservers()
{
    // Installing twice is a no-op while observers are registered.
    if (!m_observers.isEmpty())
        return;
    CommandCenter& center = CommandCenter::defaultCenter();
    // The helper captures the center and m_observers by reference; it is used only within this
    // call.
    auto observe = [&](const QString& name, std::function<void()> action) {
        m_observers << center.addObserver(
            name, this, [action = std::move(action)](const CommandNotification&) { action(); });
    };
    observe(CommandName::lumaroImportMediaRequested, [this] { presentMediaImporter(nullptr); });
    observe(CommandName::lumaroImportCaptionsRequested, [this] { presentCaptionImporter(nullptr); });
    observe(CommandName::lumaroAddManualClipRequested, [this] { presentManualClipDraft(); });
    observe(CommandName::lumaroMarkDifficultRequested, [this] { markSelectedClip(ClipStatus::difficult); });
    observe(CommandName::lumaroMarkLearnedRequested, [this] { markSelectedClip(ClipStatus::learned); });
    observe(CommandName::lumaroToggleAutoRepeatRequested, [this] { toggleAutoRepeat(); });
    observe(CommandName::lumaroToggleDifficultOnlyRequested, [this] { toggleDifficultOnly(); });
}

void StudyScreenController::removeCommandObservers()
{
    CommandCenter& center = CommandCenter::defaultCenter();
    for (const auto token : std::as_const(m_observers))
        center.removeObserver(token);
    m_observers.clear();
}

void StudyScreenController::presentImporter(QWidget* dialogParent, const QStringList& extensions, bool media)
{
    FilePicker::Request request;
    request.title = localized(language(), media ? "Import Media..." : "Import Subtitles...");
    request.patterns = allowedTypes(extensions);
    // The picker answers later: the guarded pointer drops the answer if the controller is gone,
    // and the project ID and store are copied so the callback never touches this object's members.
    const QPointer<StudyScreenController> self(this);
    const QUuid projectID = m_inputs.projectID;
    ProjectStore* store = m_inputs.store;
    FilePicker::current().pickFile(dialogParent, request, [self, projectID, store, media](std::optional<QString> path) {
        // A cancelled pick arrives as no path and imports nothing.
        if (!self || !path)
            return;
        if (media)
            store->importMedia(*path, projectID);
        else
            store->importCaption(*path, projectID);
    });
}

void StudyScreenController::presentMediaImporter(QWidget* dialogParent)
{
    presentImporter(dialogParent,
        { QStringLiteral("mp3"), QStringLiteral("m4a"), QStringLiteral("wav"), QStringLiteral("mp4"),
            QStringLiteral("mov"), QStringLiteral("webm") },
        true);
}

void StudyScreenController::presentCaptionImporter(QWidget* dialogParent)
{
    presentImporter(dialogParent, { QStringLiteral("lrc"), QStringLiteral("srt"), QStringLiteral("vtt") }, false);
}

void StudyScreenController::markSelectedClip(ClipStatus status)
{
    const auto p = project();
    if (!p)
        return;
    // Nothing is marked when no clip is selected.
    if (const auto clip = m_selection.selectedClip(*p))
        store().markClip(clip->id, p->id, status);
}

void StudyScreenController::toggleAutoRepeat()
{
    const auto p = project();
    if (!p)
        return;
    // The whole settings record is copied, one flag flipped, and the record written back through
    // the store.
    ProjectSettings settings = p->settings;
    settings.autoRepeatEnabled = !settings.autoRepeatEnabled;
    store().updateProjectSettings(p->id, settings);
}

void StudyScreenController::toggleDifficultOnly()
{
    const auto p = project();
    if (!p)
        return;
    ProjectSettings settings = p->settings;
    settings.loopDifficultOnly = !settings.loopDifficultOnly;
    store().updateProjectSettings(p->id, settings);
}

void StudyScreenController::openCaptionEditorOrNotify()
{
    const auto p = project();
    // The editor opens only when the media file exists; otherwise the learner is told to add
    // media.
    if (p && p->hasExistingMediaFile()) {
        if (m_inputs.onOpenCaptionEditor)
            m_inputs.onOpenCaptionEditor();
    } else if (m_inputs.onShowNotification) {
        m_inputs.onShowNotification(localized(language(), "Add media before editing captions."));
    }
}

ClipEditorDraft StudyScreenController::makeManualClipDraft() const
{
    double current = 0;
    double duration = 0;
    if (const auto p = project()) {
        current = ClipSelection::playbackCurrentTime(*p, session());
        duration = ClipSelection::playbackDuration(*p, session());
    }
    // Start is the playback position, or 0 for a NaN or negative one; end is three seconds later,
    // capped at the duration when one is known, but never under half a second after start.
    // Example: current 10, duration 12 gives 10 to 12; current 11.8, duration 12 caps end at 12,
    // under 12.3, so end becomes 12.3, past the duration.
    const double start = (std::isnan(current) || current < 0) ? 0.0 : current;
    double end = duration > 0 ? std::min(start + 3, duration) : start + 3;
    if (end < start + 0.5)
        end = start + 0.5;
    ClipEditorDraft draft;
    draft.startTime = start;
    draft.endTime = end;
    draft.text = localized(language(), "Manual clip");
    draft.status = ClipStatus::new_;
    return draft;
}

void StudyScreenController::presentManualClipDraft()
{
    setDraft(makeManualClipDraft());
}

void StudyScreenController::dismissClipEditor()
{
    setDraft(std::nullopt);
}

void StudyScreenController::setDraft(const std::optional<ClipEditorDraft>& draft)
{
    m_draft = draft;
    Q_EMIT clipEditorDraftChanged();
}

void StudyScreenController::saveClipDraft(const ClipEditorDraft& draft)
{
    std::optional<QUuid> clipToSelect;
    // A draft without a clip ID is a new clip; if the store adds none, the selection stays
    // unchanged.
    if (!draft.clipID) {
        clipToSelect = store().addManualClip(m_inputs.projectID, draft.startTime, draft.endTime, draft.text,
            draft.translation, draft.note, draft.status);
        if (!clipToSelect)
            return;
    } else {
        store().updateClip(*draft.clipID, m_inputs.projectID, draft.startTime, draft.endTime, draft.text,
            draft.translation, draft.note, draft.status);
        clipToSelect = draft.clipID;
    }
    // The saved clip is selected by writing its ID text directly; evaluate then syncs playback to
    // it.
    m_selection.selectedClipIDString = uuidText(*clipToSelect);
    evaluate();
    Q_EMIT selectionChanged();
}

void StudyScreenController::speakLearningItem(const LearningWordItem& item)
{
    const auto p = project();
    // Speech follows the project's playback rate, or normal speed without a project.
    m_pronunciation->speakLearningItem(item, p ? p->settings.playbackRate : 1.0);
}

QString ContentsPanelTexts::projectArtist(const ClipProject& project, LumaroLanguage language)
{
    // Only the first tag is considered: a blank first tag falls through to the media type even if
    // later tags have text.
    if (!project.tags.isEmpty()) {
        const QString first = project.tags.first().trimmed();
        if (!first.isEmpty())
            return first;
    }
    if (!project.mediaFileType)
        return localized(language, "No media");
    return localizedDisplayName(*project.mediaFileType, language);
}

int ContentsPanelTexts::learnedPercentage(const ClipProject& project)
{
    // The progress is scaled by 100 and rounded half away from zero: 0.125 becomes 12.5, then 13.
    return int(std::llround(project.learnedProgress() * 100));
}

QString ContentsPanelTexts::projectMetadataLine(
    const ClipProject& project, bool isFullVersionSelected, LumaroLanguage language)
{
    const QString status = localizedDisplayName(project.processStatus, language);
    // The full version shows the status and a full-media label; otherwise status, clip count and
    // learned percentage are joined with " - ".
    if (isFullVersionSelected)
        return status + QStringLiteral(" - ") + localized(language, "Full media file");
    return QStringList { status, format(language, "%d clips", { qint64(project.clips.size()) }),
        format(language, "%d%% learned", { qint64(learnedPercentage(project)) }) }
        .join(QStringLiteral(" - "));
}

} // namespace lumaro
