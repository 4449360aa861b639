#include "playback/PlaybackLoopController.h"

#include "playback/DelayScheduler.h"
#include "playback/MediaPlayer.h"

#include <QFileInfo>
#include <QPointer>
#include <algorithm>
#include <cmath>

namespace lumaro {

using namespace std::chrono_literals;

namespace {
// A pass starts at most this much before the pause's end, ahead of what the output holds.
constexpr double maxHeadStartForTheOutput = ProjectSettings::repeatDelay / 2;
}

PlaybackLoopController::PlaybackLoopController(MediaPlayerFactory& players, DelayScheduler& scheduler, QObject* parent)
    : QObject(parent)
    , m_players(players)
    , m_scheduler(scheduler)
{
}

PlaybackLoopController::~PlaybackLoopController()
{
    m_boundaryTask.reset();
    if (m_player)
        m_player->disconnect(this);
}

// Published state.

void PlaybackLoopController::setCurrentTime(double value)
{
    m_currentTime = value;
    Q_EMIT currentTimeChanged(value);
}

void PlaybackLoopController::setDuration(double value)
{
    m_duration = value;
    Q_EMIT durationChanged(value);
}

void PlaybackLoopController::setIsPlaying(bool value)
{
    m_isPlaying = value;
    Q_EMIT isPlayingChanged(value);
}

void PlaybackLoopController::setCompletedLoops(qint64 value)
{
    m_completedLoopsForSelection = value;
    Q_EMIT completedLoopsForSelectionChanged(value);
}

void PlaybackLoopController::setIsWaitingBetweenLoops(bool value)
{
    m_isWaitingBetweenLoops = value;
    Q_EMIT isWaitingBetweenLoopsChanged(value);
}

void PlaybackLoopController::setIsFullVersionSelected(bool value)
{
    m_isFullVersionSelected = value;
    Q_EMIT isFullVersionSelectedChanged(value);
}

void PlaybackLoopController::setMediaLoadFailed(bool value)
{
    m_mediaLoadFailed = value;
    Q_EMIT mediaLoadFailedChanged(value);
}

void PlaybackLoopController::setVolume(double volume)
{
    m_volume = volume;
    if (m_player)
        m_player->setVolume(float(volume));
    Q_EMIT volumeChanged(volume);
}

// Configuration.

void PlaybackLoopController::configure(const std::optional<QString>& mediaPath, const ProjectSettings& settings)
{
    updateSettings(settings);
    if (m_mediaPath == mediaPath)
        return;

    m_mediaPath = mediaPath;
    resetLoopState();
    if (m_mediaLoadFailed)
        setMediaLoadFailed(false);
    if (m_player)
        m_player->disconnect(this);

    if (mediaPath && QFileInfo::exists(*mediaPath)) {
        std::unique_ptr<MediaPlayer> player = m_players.create(QFileInfo(*mediaPath).absoluteFilePath());
        player->setVolume(float(m_volume));
        m_player = std::move(player); // the old player goes without being paused first
        applyEndBoundary();
        Q_EMIT playerChanged();
        attachTimeObserver();
        // A new player is not playing, whatever the old one did.
        setIsPlaying(false);
    } else {
        m_player.reset();
        Q_EMIT playerChanged();
        setCurrentTime(0);
        setDuration(0);
        setIsPlaying(false);
    }
}

void PlaybackLoopController::updateSettings(const ProjectSettings& settings)
{
    double rate = settings.playbackRate;
    if (!(rate > minimumRate)) // also catches NaN
        rate = minimumRate;
    if (rate > maximumRate)
        rate = maximumRate;
    m_settings.playbackRate = rate;
    m_settings.autoRepeatEnabled = settings.autoRepeatEnabled;
    m_settings.loopDifficultOnly = settings.loopDifficultOnly;
    if (!m_settings.autoRepeatEnabled)
        cancelScheduledRepeat();
    if (m_isPlaying && m_player)
        m_player->play(m_settings.playbackRate);
}

void PlaybackLoopController::resetLoopState()
{
    cancelScheduledRepeat();
    m_selectedClip.reset();
    setCompletedLoops(0);
    m_playOnceMode = false;
    setIsFullVersionSelected(false);
    applyEndBoundary();
}

void PlaybackLoopController::cancelScheduledRepeat()
{
    ++m_transportGeneration;
    m_boundaryTask.reset();
    setIsWaitingBetweenLoops(false);
    m_isHandlingBoundary = false;
}

// Selection.

std::optional<double> PlaybackLoopController::effectiveClipEnd() const
{
    if (!m_selectedClip)
        return std::nullopt;
    // A clip reaching past the media (the last one, widened by a second, often does) ends
    // its pass where the media ends. Only this player's own length counts: the published
    // duration may still be the previous file's.
    const double mediaEnd = m_player ? m_player->duration() : 0.0;
    if (std::isfinite(mediaEnd) && mediaEnd > 0 && m_selectedClip->endTime > mediaEnd)
        return mediaEnd;
    return m_selectedClip->endTime;
}

bool PlaybackLoopController::selectedClipIsPastTheMediaEnd() const
{
    const double mediaEnd = m_player ? m_player->duration() : 0.0;
    return m_selectedClip && std::isfinite(mediaEnd) && mediaEnd > 0 && m_selectedClip->startTime >= mediaEnd;
}

void PlaybackLoopController::restAtTheMediaEnd()
{
    // Nothing of the clip is in the media: no pass, and no restart every second.
    cancelScheduledRepeat();
    m_playOnceMode = false;
    if (m_player)
        m_player->pause();
    setIsPlaying(false);
    seek(m_player ? m_player->duration() : m_duration);
}

void PlaybackLoopController::applyEndBoundary()
{
    if (m_player)
        m_player->setEndBoundary(effectiveClipEnd());
}

void PlaybackLoopController::selectClip(const std::optional<ClipEntry>& clip, bool autoplay)
{
    if (!clip) {
        resetLoopState();
        return;
    }
    const std::optional<ClipEntry> previous = m_selectedClip;
    const bool sameId = previous && previous->id == clip->id;
    const bool same = sameId && previous->startTime == clip->startTime && previous->endTime == clip->endTime;
    if (!same || autoplay) {
        cancelScheduledRepeat();
        m_playOnceMode = false;
    }
    m_selectedClip = clip;
    setIsFullVersionSelected(false);
    applyEndBoundary();

    if (!sameId) {
        setCompletedLoops(0);
        seek(clip->startTime);
    } else if (!same) {
        setCompletedLoops(0);
        const double end = effectiveClipEnd().value_or(clip->endTime);
        if (m_currentTime < clip->startTime || m_currentTime >= end)
            seek(clip->startTime);
    }
    if (autoplay)
        play();
}

void PlaybackLoopController::selectFullVersion(bool autoplay)
{
    cancelScheduledRepeat();
    const bool wasSelected = m_isFullVersionSelected;
    m_selectedClip.reset();
    applyEndBoundary();
    if (wasSelected) {
        m_playOnceMode = false;
        setIsFullVersionSelected(true);
    } else {
        setCompletedLoops(0);
        m_playOnceMode = false;
        setIsFullVersionSelected(true);
        seek(0);
    }
    if (autoplay)
        play();
}

// Transport.

void PlaybackLoopController::seek(double seconds)
{
    const double target = seconds >= 0 ? seconds : 0.0; // negative or NaN
    setCurrentTime(target);
    if (m_player) {
        m_landingTarget = target;
        m_player->seek(target);
    }
}

void PlaybackLoopController::play()
{
    if (!m_player)
        return;
    // A restart scheduled at a pass's end, whether its pause has begun or is still queued behind
    // the pass's own work, would cut into the pass started here.
    if (m_boundaryTask || m_isWaitingBetweenLoops || m_isHandlingBoundary)
        cancelScheduledRepeat();
    ++m_transportGeneration;
    if (m_mediaLoadFailed) {
        // Try the file once more (it may have been fixed); a file still bad fails again.
        setMediaLoadFailed(false);
        m_landingTarget.reset();
        m_player->load(m_player->filePath());
        applyEndBoundary();
        seek(m_currentTime); // the failed load dropped the player's queued seek
    }
    if (selectedClipIsPastTheMediaEnd()) {
        restAtTheMediaEnd();
        return;
    }
    if (m_selectedClip) {
        const double end = *effectiveClipEnd();
        if (m_currentTime < m_selectedClip->startTime || m_currentTime >= end)
            seek(m_selectedClip->startTime);
    } else if (m_duration > 0 && m_currentTime >= m_duration - mediaEndMargin) {
        seek(0); // playing from the end starts the media over
    }
    m_player->play(m_settings.playbackRate);
    setIsPlaying(true);
}

void PlaybackLoopController::pause()
{
    cancelScheduledRepeat();
    if (m_player)
        m_player->pause();
    setIsPlaying(false);
}

void PlaybackLoopController::playSelectedClipOnce()
{
    if (!m_selectedClip)
        return;
    m_playOnceMode = true;
    setCompletedLoops(0);
    seek(m_selectedClip->startTime);
    play();
}

// The player's reports.

void PlaybackLoopController::attachTimeObserver()
{
    if (!m_player)
        return;
    connect(m_player.get(), &MediaPlayer::timeReported, this, &PlaybackLoopController::handleTick);
    // Stopping by itself at the boundary or at the media's end is a last report there.
    connect(m_player.get(), &MediaPlayer::endReached, this, &PlaybackLoopController::handleTick);
    connect(m_player.get(), &MediaPlayer::loadFailed, this, &PlaybackLoopController::handleLoadFailed);
    connect(m_player.get(), &MediaPlayer::durationChanged, this, [this] {
        updateDuration();
        applyEndBoundary();
        if (m_isPlaying && selectedClipIsPastTheMediaEnd())
            restAtTheMediaEnd();
    });
}

void PlaybackLoopController::handleLoadFailed()
{
    // Nothing will ever report from this load: stop everything that waits for it.
    cancelScheduledRepeat();
    m_playOnceMode = false;
    m_landingTarget.reset();
    if (m_player)
        m_player->pause();
    setIsPlaying(false);
    setMediaLoadFailed(true);
}

void PlaybackLoopController::updateDuration()
{
    if (!m_player) {
        setDuration(0);
        return;
    }
    const double value = m_player->duration();
    if (std::isfinite(value) && value > 0)
        setDuration(value);
}

void PlaybackLoopController::handleTick(double seconds)
{
    if (!std::isfinite(seconds))
        return;
    if (m_landingTarget) {
        // The first report after a seek is its landing. Stopped, the position stays on the
        // target: a video lands on the frame before it, and a position just inside the clip's
        // end would make the next play go on from there instead of from the clip's start.
        const double target = *m_landingTarget;
        m_landingTarget.reset();
        if (!m_isPlaying)
            seconds = target;
    }
    setCurrentTime(seconds);
    updateDuration();
    if (!m_selectedClip) {
        if (m_isPlaying && m_duration > 0 && seconds >= m_duration - mediaEndMargin)
            setIsPlaying(false); // the player stops by itself at the media's end
        return;
    }
    if (m_isPlaying && !m_isHandlingBoundary && seconds >= *effectiveClipEnd() - clipEndLead) {
        if (selectedClipIsPastTheMediaEnd())
            restAtTheMediaEnd();
        else
            handleBoundaryReached();
    }
}

void PlaybackLoopController::handleBoundaryReached()
{
    if (!m_selectedClip)
        return;
    m_isHandlingBoundary = true;
    m_passEndedAt = m_scheduler.now();
    if (m_player)
        m_player->pause();
    setIsPlaying(false);
    const ClipEntry clip = *m_selectedClip;
    seek(*effectiveClipEnd()); // the position rests on the clip's end
    setCompletedLoops(m_completedLoopsForSelection + 1);

    // The pass is reported before anything goes on; an observer that paused, played or chose
    // another selection has the last word.
    QPointer<PlaybackLoopController> self(this);
    const quint64 generation = m_transportGeneration;
    const bool replayEnds = m_playOnceMode;
    m_playOnceMode = false;
    if (m_onCompletedLoop)
        m_onCompletedLoop(clip.id);
    if (!self)
        return;
    if (generation != m_transportGeneration) {
        m_isHandlingBoundary = false;
        return;
    }

    if (replayEnds) {
        m_isHandlingBoundary = false;
    } else if (m_settings.autoRepeatEnabled) {
        restartAfterPause();
    } else {
        m_isHandlingBoundary = false;
    }
}

void PlaybackLoopController::restartAfterPause()
{
    if (!m_selectedClip) {
        m_isHandlingBoundary = false;
        return;
    }
    m_boundaryTask.reset();
    const double startTime = m_selectedClip->startTime;
    QPointer<PlaybackLoopController> self(this);
    // Runs after the current work, like a task started on the main thread.
    m_boundaryTask = m_scheduler.schedule(0ms, [self, startTime] {
        if (self)
            self->waitThenRestart(startTime);
    });
}

void PlaybackLoopController::waitThenRestart(double startTime)
{
    setIsWaitingBetweenLoops(true);
    // The pause is time enough to decode up to the start (a video may have to begin seconds
    // earlier, at a key frame), so the next pass starts on time.
    if (m_player)
        m_player->prepareStart(startTime);
    // The second is the silence heard between the passes: the next one is heard only once the
    // player's output has played what it holds, so it starts that much earlier (by half the pause
    // at most). What it holds is asked for half way, once the prepared start has landed. The pause
    // counts from the pass's end, not from when the work that counted the pass let this run.
    QPointer<PlaybackLoopController> self(this);
    m_boundaryTask = m_scheduler.schedule(
        untilAfterThePass(ProjectSettings::repeatDelay - maxHeadStartForTheOutput), [self, startTime] {
            if (self)
                self->restartAheadOfTheOutput(startTime);
        });
}

void PlaybackLoopController::restartAheadOfTheOutput(double startTime)
{
    const double outputDelay = m_player ? m_player->outputDelay() : 0.0;
    QPointer<PlaybackLoopController> self(this);
    m_boundaryTask = m_scheduler.schedule(
        untilAfterThePass(ProjectSettings::repeatDelay - std::clamp(outputDelay, 0.0, maxHeadStartForTheOutput)),
        [self, startTime] {
            if (self)
                self->finishRestart(startTime);
        });
}

std::chrono::milliseconds PlaybackLoopController::untilAfterThePass(double seconds) const
{
    const auto at = m_passEndedAt + std::chrono::milliseconds(std::llround(seconds * 1000));
    return std::max(at - m_scheduler.now(), std::chrono::milliseconds(0));
}

void PlaybackLoopController::finishRestart(double startTime)
{
    setIsWaitingBetweenLoops(false);
    m_isHandlingBoundary = false;
    m_boundaryTask.reset();
    seek(startTime);
    play();
}

} // namespace lumaro
