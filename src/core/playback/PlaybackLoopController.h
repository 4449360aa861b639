#pragma once

#include "model/ClipEntry.h"
#include "model/ClipProject.h"

#include <QObject>
#include <QString>
#include <QUuid>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace lumaro {

class DelayScheduler;
class MediaPlayer;
class MediaPlayerFactory;
class ScheduledTask;

// Plays one media file and loops one clip of it: stops at the clip's end, counts the pass,
// and with auto-repeat plays it again after a second. Also plays the whole file (the full
// version) and a clip once. Lives on the GUI thread.
class PlaybackLoopController : public QObject {
    Q_OBJECT
public:
    // The lead before a clip's end at which a report ends the pass.
    static constexpr double clipEndLead = 0.015;
    // The margin before the media's end at which the full version counts as finished.
    static constexpr double mediaEndMargin = 0.05;
    static constexpr double minimumRate = 0.5;
    static constexpr double maximumRate = 1.5;

    explicit PlaybackLoopController(MediaPlayerFactory& players, DelayScheduler& scheduler, QObject* parent = nullptr);
    ~PlaybackLoopController() override;

    // Published state; each assignment emits its signal.
    MediaPlayer* player() const { return m_player.get(); }
    double currentTime() const { return m_currentTime; }
    double duration() const { return m_duration; }
    bool isPlaying() const { return m_isPlaying; }
    qint64 completedLoopsForSelection() const { return m_completedLoopsForSelection; }
    bool isWaitingBetweenLoops() const { return m_isWaitingBetweenLoops; }
    bool isFullVersionSelected() const { return m_isFullVersionSelected; }
    // The player could not open or play the media (not media, or gone): nothing plays until
    // the next play, which tries the file again, or another file.
    bool hasMediaLoadFailed() const { return m_mediaLoadFailed; }
    double volume() const { return m_volume; }
    void setVolume(double volume);

    const std::optional<QString>& mediaPath() const { return m_mediaPath; }
    const std::optional<ClipEntry>& selectedClip() const { return m_selectedClip; }
    const ProjectSettings& settings() const { return m_settings; }
    bool isPlayOnceMode() const { return m_playOnceMode; }

    // Called once for every completed pass of a clip, with the clip's id.
    void setOnCompletedLoop(std::function<void(const QUuid&)> callback) { m_onCompletedLoop = std::move(callback); }

    void configure(const std::optional<QString>& mediaPath, const ProjectSettings& settings);
    void updateSettings(const ProjectSettings& settings);
    void selectClip(const std::optional<ClipEntry>& clip, bool autoplay);
    void selectFullVersion(bool autoplay);
    void seek(double seconds);
    void play();
    void pause();
    void playSelectedClipOnce();

    // Where the selected clip's pass ends: its end, or the media's end when that comes first.
    std::optional<double> effectiveClipEnd() const;
    // The selected clip starts at or after the media's end, so it has nothing to play.
    bool selectedClipIsPastTheMediaEnd() const;

Q_SIGNALS:
    void playerChanged();
    void currentTimeChanged(double seconds);
    void durationChanged(double seconds);
    void isPlayingChanged(bool playing);
    void completedLoopsForSelectionChanged(qint64 count);
    void isWaitingBetweenLoopsChanged(bool waiting);
    void isFullVersionSelectedChanged(bool selected);
    void volumeChanged(double volume);
    void mediaLoadFailedChanged(bool failed);

private:
    void resetLoopState();
    void attachTimeObserver();
    void cancelScheduledRepeat();
    void handleTick(double seconds);
    void updateDuration();
    void handleBoundaryReached();
    void restartAfterPause();
    void waitThenRestart(double startTime);
    void restartAheadOfTheOutput(double startTime);
    // The time left until `seconds` after the last pass ended.
    std::chrono::milliseconds untilAfterThePass(double seconds) const;
    void finishRestart(double startTime);
    void applyEndBoundary();
    void restAtTheMediaEnd();
    void handleLoadFailed();

    void setCurrentTime(double value);
    void setDuration(double value);
    void setIsPlaying(bool value);
    void setCompletedLoops(qint64 value);
    void setIsWaitingBetweenLoops(bool value);
    void setIsFullVersionSelected(bool value);
    void setMediaLoadFailed(bool value);

    MediaPlayerFactory& m_players;
    DelayScheduler& m_scheduler;

    std::unique_ptr<MediaPlayer> m_player;
    double m_currentTime = 0;
    double m_duration = 0;
    bool m_isPlaying = false;
    qint64 m_completedLoopsForSelection = 0;
    bool m_isWaitingBetweenLoops = false;
    bool m_isFullVersionSelected = false;
    double m_volume = 1.0;
    bool m_mediaLoadFailed = false;

    std::function<void(const QUuid&)> m_onCompletedLoop;
    std::optional<QString> m_mediaPath;
    std::optional<ClipEntry> m_selectedClip;
    ProjectSettings m_settings;
    std::unique_ptr<ScheduledTask> m_boundaryTask;
    std::chrono::milliseconds m_passEndedAt { 0 };
    bool m_isHandlingBoundary = false;
    bool m_playOnceMode = false;
    // The target of the latest seek until the player's next report, which is its landing.
    std::optional<double> m_landingTarget;
    // Moves on whenever playback is started, paused or reselected; a pass whose observer did
    // any of that schedules nothing more.
    quint64 m_transportGeneration = 0;
};

} // namespace lumaro
