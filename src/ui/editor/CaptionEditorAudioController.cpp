/*
 * Owns one MediaPlayer for the editor's media and mirrors its clock into the current time, the
 * duration and the playing flag, emitting a signal on each assignment. configure() swaps players
 * by path. handleTick and the player's duration signal feed position and duration in, while play,
 * pause, seek and volume go out to the player. A duration report replaces the stored value only
 * when it is finite and positive, so a player that has not yet measured its media keeps the
 * previous value.
 */
#include "ui/editor/CaptionEditorAudioController.h"

#include "playback/MediaPlayer.h"

#include <QFileInfo>
#include <algorithm>
#include <cmath>

namespace lumaro {

namespace {
// The distance in seconds from the end at which a tick clears the playing flag and play() rewinds.
// For example, with a 60 s file, a tick at 59.96 clears the flag.
constexpr double endTolerance = 0.05;
}

CaptionEditorAudioController::CaptionEditorAudioController(MediaPlayerFactory* factory, QObject* parent)
    : QObject(parent)
    , m_factory(factory)
{
}

CaptionEditorAudioController::~CaptionEditorAudioController() = default;

void CaptionEditorAudioController::configure(const std::optional<QString>& mediaPath)
{
    // Two empty optionals compare equal, so repeating the same path, or none again, keeps the
    // player, the position and the duration untouched.
    if (mediaPath == m_mediaPath)
        return;
    m_mediaPath = mediaPath;
    setIsPlaying(false);
    if (m_player) {
        // The old player is disconnected and paused before it is replaced, so none of its later
        // reports reach this controller.
        m_player->disconnect(this);
        m_player->pause();
    }
    // No factory, or a path that names no regular file, leaves no player, time 0 and duration 0.
    if (mediaPath && m_factory && QFileInfo(*mediaPath).isFile()) {
        m_player = m_factory->create(QFileInfo(*mediaPath).absoluteFilePath());
        m_player->setVolume(float(m_volume));
        m_player->setEndBoundary(std::nullopt); // pauses at the end of the media
        connect(m_player.get(), &MediaPlayer::timeReported, this, &CaptionEditorAudioController::handleTick);
        connect(m_player.get(), &MediaPlayer::endReached, this, &CaptionEditorAudioController::handleTick);
        connect(m_player.get(), &MediaPlayer::durationChanged, this, [this] { updateDuration(); });
        Q_EMIT playerChanged();
        // With announce set, the new player's duration is emitted even if it did not change, for
        // example a still-unknown 0.
        updateDuration(true);
    } else {
        m_player.reset();
        Q_EMIT playerChanged();
        setCurrentTime(0);
        m_duration = 0;
        Q_EMIT durationChanged(0);
    }
}

void CaptionEditorAudioController::handleTick(double seconds)
{
    if (!std::isfinite(seconds))
        return;
    setCurrentTime(seconds);
    updateDuration();
    if (m_isPlaying && m_duration > 0 && seconds >= m_duration - endTolerance)
        setIsPlaying(false);
}

void CaptionEditorAudioController::updateDuration(bool announce)
{
    const double before = m_duration;
    if (!m_player) {
        m_duration = 0;
    } else {
        const double d = m_player->duration();
        if (std::isfinite(d) && d > 0)
            m_duration = d;
    }
    // Asked on every clock tick: the timeline lays itself out again on this signal.
    if (announce || m_duration != before)
        Q_EMIT durationChanged(m_duration);
}

void CaptionEditorAudioController::play()
{
    if (!m_player)
        return;
    // At the end, or within endTolerance of it, play starts again from 0.
    if (m_duration > 0 && m_currentTime >= m_duration - endTolerance)
        seek(0);
    m_player->play(1.0);
    setIsPlaying(true);
}

void CaptionEditorAudioController::pausePlayback()
{
    if (m_player)
        m_player->pause();
    setIsPlaying(false);
}

void CaptionEditorAudioController::seek(double seconds)
{
    // Negative and not-a-number times become 0 before both the stored time and the player see
    // them.
    const double t = (std::isnan(seconds) || seconds < 0) ? 0.0 : seconds;
    setCurrentTime(t);
    if (m_player)
        m_player->seek(t);
}

void CaptionEditorAudioController::setVolume(double volume)
{
    if (std::isnan(volume))
        return;
    // For example, 1.4 becomes 1.0. A not-a-number volume returns above, keeping the old volume
    // and emitting nothing.
    m_volume = std::clamp(volume, 0.0, 1.0);
    if (m_player)
        m_player->setVolume(float(m_volume));
    Q_EMIT volumeChanged(m_volume);
}

void CaptionEditorAudioController::setIsPlaying(bool playing)
{
    m_isPlaying = playing;
    Q_EMIT isPlayingChanged(playing);
}

void CaptionEditorAudioController::setCurrentTime(double seconds)
{
    m_currentTime = seconds;
    Q_EMIT currentTimeChanged(seconds);
}

} // namespace lumaro
