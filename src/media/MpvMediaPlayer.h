#pragma once

#include "playback/MediaPlayer.h"

#include <QElapsedTimer>
#include <QTimer>
#include <limits>
#include <memory>

struct mpv_handle;
struct mpv_event;

namespace lumaro {

class MpvHandle;

// The study loop's player on libmpv: one mpv handle per player. mpv stops by itself at the
// end boundary (its `end` property, with keep-open), so a pass ends where the clip ends and
// not up to one report interval later.
class MpvMediaPlayer final : public MediaPlayer {
    Q_OBJECT
public:
    struct Options {
        // mpv's `ao` and `vo`; tests use "null" for both. The default video output is null
        // because a player without a video surface must never open a window of its own.
        QString audioOutput;
        QString videoOutput = QStringLiteral("null");
        // False: the picture of a video file is never decoded (only its sound plays), for a player
        // that shows no picture.
        bool decodesVideo = true;
    };

    explicit MpvMediaPlayer(QObject* parent = nullptr);
    explicit MpvMediaPlayer(const Options& options, QObject* parent = nullptr);
    ~MpvMediaPlayer() override;

    // False when libmpv could not be started; the player then does nothing.
    bool isValid() const { return m_mpv != nullptr; }
    bool isLoaded() const { return m_loaded; }
    // For the video surface of this player (its render context); never for another player.
    mpv_handle* handle() const { return m_mpv; }

    void load(const QString& absolutePath) override;
    QString filePath() const override { return m_path; }
    void play(double rate) override;
    void pause() override;
    void seek(double seconds) override;
    void setVolume(float volume) override;
    void setEndBoundary(std::optional<double> seconds) override;
    void prepareStart(double seconds) override;
    double outputDelay() const override;
    double duration() const override { return m_duration; }
    double position() const override;
    bool isPlaying() const override { return m_playRequested; }
    // Where the sound leaving the audio output is (mpv's audio-pts: the decoded position less
    // what is still queued); not finite without audio, and while the output still plays the
    // silence queued before the file's sound. Unlike position(), it never runs ahead of what has
    // been heard.
    double audioPosition() const;

Q_SIGNALS:
    // First thing in the destructor, while the handle still lives: a video surface frees its
    // render context here (it must go before the handle does).
    void aboutToClose();

private:
    // The audio output. Running: open, fed silence through pauses and seeks. Released: closed
    // after a while stopped. Played again, it is reopened: asked (mpv has not answered the reload
    // yet, so a reconfiguration now is an earlier one's), reopening (the next reconfiguration with
    // an output open is its own), then settling (open, running on silence before the sound follows).
    enum class Output { running, released, reopenAsked, reopening, settling };
    // How far the latest seek has come: none under way (landed, or refused), asked of mpv, taken
    // by mpv, carried out (its landing comes next).
    enum class Seek { none, asked, accepted, carriedOut };

    void handleEvent(const mpv_event& event);
    void handlePropertyReply(const mpv_event& event);
    void handleCommandReply(const mpv_event& event);
    void handlePlaybackRestart();
    void handlePropertyChange(const mpv_event& event);
    void handleEndOfFile(bool atEnd);
    // mpv has stopped on an end with sound still in the output: the stop is reported once that
    // has been heard.
    void drainToTheStop();
    void applyPending();
    void forgetFile();
    void openFile(quint64 replyUserdata);
    void startSeek(double seconds);
    void silenceOutput(double heard);
    void seekLanded();
    void reloadLanded();
    void endReload();
    void reportTime();
    std::optional<double> clockedPosition() const;
    void finishDraining();
    double audioPts() const;
    // The last position heard, for the end of the pass: read from mpv now (only while mpv plays),
    // stored with its time, or dropped with any read of it still on its way.
    void readLastHeardPosition();
    void storeLastHeardPosition(double heard);
    void dropLastHeardPosition();
    double floored(double position) const;
    void setPauseFlag(bool paused);
    void measureOutputDelay();
    void scheduleOutputRelease();
    // Whether the output may be closed now; when not for the moment, the wait starts again.
    bool mayReleaseOutput();
    void releaseOutputIfOpen();
    void releaseOutput();
    void rearmOutput();
    void outputArmed();
    bool seekPending() const { return m_seek != Seek::none; }
    bool isArming() const { return m_output != Output::running && m_output != Output::released; }
    double stopPosition() const;
    // mpv rests at an end (eof-reached): unpausing alone would not play on from there.
    bool restsAtAnEnd() const;
    void primeSeeks(double framesPerSecond);
    void learnShownFrame(double seconds);
    double framePeriod() const;

    std::unique_ptr<MpvHandle> m_handle;
    mpv_handle* m_mpv = nullptr; // the handle's, while it lives
    QTimer m_reportTimer;
    QString m_path;
    bool m_loaded = false;
    // The file's frame rate is known (and exact seeks can be aimed): requests wait for it.
    bool m_ready = false;
    quint64 m_loadSerial = 0;
    bool m_playRequested = false;
    double m_rate = 1.0;
    std::optional<double> m_pendingSeek;
    std::optional<double> m_boundary;
    // The latest seek: its command number, its target, and how far it has come.
    quint64 m_seekSerial = 0;
    double m_seekTarget = 0;
    Seek m_seek = Seek::none;
    // Where mpv has gone (or is going) ahead of the next start, while it still reports the
    // last position.
    std::optional<double> m_preparedStart;
    // The video's frame rate (0: no video) and the time of the last frame shown after a seek (or
    // the file's start: WebM's first frame can come at 7 ms): where the frames fall.
    double m_framesPerSecond = 0;
    double m_frameAnchor = 0;
    std::optional<double> m_firstFrameShown;
    // The audio-delay last asked of mpv.
    double m_audioDelay = 0;
    bool m_eofObserved = false;
    // The demuxer is mpv's Matroska one, and the time of the file's first frame: a start at or
    // before that frame is played by reopening the file (see startSeek). m_loadSeekSerial is the
    // seek serial at the load (no seek since: the frame shown is the file's own start).
    bool m_matroska = false;
    std::optional<double> m_firstFrame;
    quint64 m_loadSeekSerial = 0;
    bool m_aimedAtFileStart = false;
    bool m_awaitingFirstFrame = false;
    // Reopening the file for a start; whether it has loaded yet; a seek asked for meanwhile.
    bool m_reloading = false;
    bool m_reloadOpened = false;
    std::optional<double> m_seekAfterReload;
    // mpv has stopped on an end while the output still plays the sound before it: the stop is
    // reported once that has been heard.
    QTimer m_drainTimer;
    QElapsedTimer m_drainClock;
    double m_drainFrom = 0;
    // The last finite audio position read since mpv last unpaused: it may have none at the moment
    // it stops.
    double m_lastHeard = std::numeric_limits<double>::quiet_NaN();
    QElapsedTimer m_lastHeardClock;
    // The read asked for as mpv last unpaused: its number, and that it has not come yet.
    quint64 m_heardReadSerial = 0;
    bool m_heardReadAwaited = false;
    // Where the last seek landed: the output plays queued silence first, and mpv's audio position
    // (and, without video, its position) counts it as if it were the file's sound before it.
    std::optional<double> m_landedAt;
    // Since mpv was last unpaused on a landing, until its sound is first heard: that time is the
    // output's delay, learnt anew with every start.
    QElapsedTimer m_unpauseClock;
    bool m_awaitingSound = false;
    bool m_mpvPaused = true;
    // Playing since the last seek (or since playing began there): reports only go forward,
    // across changes of speed too.
    bool m_playingOn = false;
    double m_outputDelay = 0;
    // Stopped for a while, the output is closed rather than fed silence (which costs a few % of a
    // core); playing again opens it on silence first and unpauses once it runs (see
    // scheduleOutputRelease()). The reopening's number tells its own replies from earlier ones.
    QTimer m_releaseTimer;
    QTimer m_armTimer;
    Output m_output = Output::running;
    quint64 m_reopenSerial = 0;
    // The boundary changed while paused: mpv may rest on the old one.
    bool m_boundaryMovedAtRest = false;
    double m_duration;
    double m_lastPosition = 0;
    // mpv's last answer while sound was heard, and since when: reports in between move on from it
    // at the rate, instead of asking mpv (a round trip that wakes its core thread) every time.
    std::optional<double> m_positionAnchor;
    QElapsedTimer m_anchorClock;
};

// Builds MpvMediaPlayers with the given options.
class MpvMediaPlayerFactory final : public MediaPlayerFactory {
public:
    explicit MpvMediaPlayerFactory(MpvMediaPlayer::Options options = {})
        : m_options(std::move(options))
    {
    }
    std::unique_ptr<MediaPlayer> create(const QString& absolutePath) override;

private:
    MpvMediaPlayer::Options m_options;
};

} // namespace lumaro
