#pragma once

#include "playback/DelayScheduler.h"
#include "playback/MediaPlayer.h"

#include <QList>
#include <algorithm>
#include <QPointer>
#include <cmath>
#include <limits>
#include <vector>

namespace lumaro {

class FakeMediaPlayer;

// Time for tests: drives the delayed tasks and every FakeMediaPlayer built on it, one
// millisecond at a time, so a test can play a clip through without waiting.
class ManualPlaybackClock final : public DelayScheduler {
public:
    ManualPlaybackClock();
    ~ManualPlaybackClock() override;

    std::unique_ptr<ScheduledTask> schedule(std::chrono::milliseconds delay, std::function<void()> task) override;

    std::chrono::milliseconds now() const override { return std::chrono::milliseconds(m_now); }

    qint64 nowMs() const { return m_now; }
    // Runs what is due now, then moves on `ms` milliseconds.
    void advance(qint64 ms);
    // The thread is busy this long: time moves on, but nothing scheduled runs and no player moves
    // or reports until the next advance. Work queued meanwhile then runs in the order it was queued.
    void busy(qint64 ms) { m_now += std::max<qint64>(0, ms); }
    // Tasks waiting to run (not cancelled).
    int pendingTaskCount() const;

private:
    friend class FakeMediaPlayer;
    struct Entry;
    void runDue();

    qint64 m_now = 0;
    quint64 m_sequence = 0;
    std::vector<std::shared_ptr<Entry>> m_entries;
    QList<QPointer<FakeMediaPlayer>> m_players;
};

// A player without media: it loads at once, moves its position with the clock at its rate,
// reports the time every 40 ms of playing, and stops at its end boundary or its duration.
class FakeMediaPlayer final : public MediaPlayer {
    Q_OBJECT
public:
    explicit FakeMediaPlayer(ManualPlaybackClock* clock, QObject* parent = nullptr);
    ~FakeMediaPlayer() override;

    void load(const QString& absolutePath) override
    {
        m_path = absolutePath;
        ++m_loadCount;
    }
    QString filePath() const override { return m_path; }
    void play(double rate) override;
    void pause() override;
    void seek(double seconds) override;
    void setVolume(float volume) override { m_volume = volume; }
    void setEndBoundary(std::optional<double> seconds) override { m_boundary = seconds; }
    double duration() const override { return m_duration; }
    double position() const override { return m_position; }
    bool isPlaying() const override { return m_playing; }
    double outputDelay() const override { return m_outputDelay; }

    // Test controls.
    void setDuration(double seconds);
    // Its sound is heard this long after playing starts.
    void setOutputDelay(double seconds) { m_outputDelay = seconds; }
    // Delivers one time report at `seconds` (the position moves there).
    void reportTime(double seconds);
    // Stops by itself as at the end of the media or the boundary.
    void reachEnd();
    // Fails as a file that is not media does: stops and reports loadFailed.
    void failLoad()
    {
        m_playing = false;
        Q_EMIT loadFailed();
    }

    double rate() const { return m_rate; }
    float volume() const { return m_volume; }
    std::optional<double> endBoundary() const { return m_boundary; }
    const std::vector<double>& seeks() const { return m_seeks; }
    int playCount() const { return m_playCount; }
    int pauseCount() const { return m_pauseCount; }
    int loadCount() const { return m_loadCount; }

private:
    friend class ManualPlaybackClock;
    void step(qint64 ms);

    ManualPlaybackClock* m_clock;
    QString m_path;
    bool m_playing = false;
    double m_rate = 1.0;
    double m_position = 0;
    double m_duration = std::numeric_limits<double>::quiet_NaN();
    float m_volume = 1.0f;
    double m_outputDelay = 0;
    std::optional<double> m_boundary;
    qint64 m_sinceReport = 0;
    std::vector<double> m_seeks;
    int m_playCount = 0;
    int m_pauseCount = 0;
    int m_loadCount = 0;
};

class FakeMediaPlayerFactory final : public MediaPlayerFactory {
public:
    explicit FakeMediaPlayerFactory(ManualPlaybackClock* clock)
        : m_clock(clock)
    {
    }
    std::unique_ptr<MediaPlayer> create(const QString& absolutePath) override;

    // Duration every new player gets.
    void setDuration(double seconds) { m_duration = seconds; }
    int createdCount() const { return m_created; }

private:
    ManualPlaybackClock* m_clock;
    double m_duration = 10.0;
    int m_created = 0;
};

} // namespace lumaro
