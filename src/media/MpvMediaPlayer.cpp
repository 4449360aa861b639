#include "media/MpvMediaPlayer.h"

#include "media/MpvHandle.h"
#include "media/MpvNames.h"

#include <QFile>
#include <QFileInfo>
#include <cmath>
#include <limits>
#include <mpv/client.h>

namespace lumaro {

namespace {

namespace Mpv = mpvName;

enum : quint64 {
    observeDuration = 1,
    observeEof = 2,
    observeFps = 3,
    // Reply numbers of the frame-rate read made when a file has loaded: this base plus the load's
    // serial.
    fpsReplyBase = quint64(1) << 31,
    // Reply numbers of seek commands: this base plus the seek's serial.
    seekReplyBase = quint64(1) << 32,
    // Reply numbers of the position read when a seek into a video has landed (the time of the
    // frame shown): this base plus the seek's serial.
    shownFrameReplyBase = quint64(1) << 33,
    // Reply numbers of the demuxer's name read when a file has loaded: this base plus the load's
    // serial.
    demuxerReplyBase = quint64(1) << 34,
    // Reply numbers of the position read when the file's own start has been shown (its first
    // frame): this base plus the load's serial.
    startFrameReplyBase = quint64(1) << 35,
    // Reply numbers of the output's name read when the output reopened for playing has changed:
    // this base plus the reopening's serial.
    reopenedAoReplyBase = quint64(1) << 36,
    // Reply numbers of the audio position read as mpv unpauses: this base plus its serial.
    audioPtsReplyBase = quint64(1) << 37,
    // Reply numbers of the reload that reopens the output: this base plus the reopening's serial.
    reopenReplyBase = quint64(1) << 38,
    // The reply of the output's name read before the output is released.
    openAoReply = quint64(1) << 39,
};

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
// A stop waits for as much as the output says it still holds: about 0.1 s on a sound card (the
// null output 0.2 s), a second or more on Bluetooth and network sinks. Only an output that never
// drains (a report past this) is not believed.
constexpr double maxDrainSeconds = 10.0;
// No output plays sound sooner than this: a shorter delay is mpv's figure from before it has heard
// from a stream just opened, and what was learnt before stands.
constexpr double minOutputDelay = 0.005;
// How often a playing player asks mpv where it is; its reports in between are clocked.
constexpr int positionReadIntervalMs = 200;
// Stopped this long, the player closes its audio output instead of feeding it silence.
constexpr int releaseOutputAfterMs = 2000;
// An output opened again runs on silence this long before the sound follows, so the sound is not
// what PulseAudio mixes in late as a stream starts (6-19 ms); and a reopening that never says it
// has finished (no sound to open an output for) holds playing back at most this long.
constexpr int armedOutputSettleMs = 100;
constexpr int armOutputTimeoutMs = 2000;

double framesPerSecond(const mpv_event_property& property)
{
    return property.format == MPV_FORMAT_DOUBLE && property.data ? *static_cast<double*>(property.data) : 0.0;
}

// The number an event carries (a property read or change); not finite when it has none.
double numberOf(const mpv_event& event)
{
    const auto* property = static_cast<const mpv_event_property*>(event.data);
    return event.error >= 0 && property && property->format == MPV_FORMAT_DOUBLE && property->data
        ? *static_cast<double*>(property->data)
        : nan;
}

QByteArray numberText(double value)
{
    // QByteArray::number ignores the locale, unlike printf under a zh/ja LC_NUMERIC.
    return QByteArray::number(value, 'f', 6);
}

} // namespace

MpvMediaPlayer::MpvMediaPlayer(QObject* parent)
    : MpvMediaPlayer(Options {}, parent)
{
}

MpvMediaPlayer::MpvMediaPlayer(const Options& options, QObject* parent)
    : MediaPlayer(parent)
    , m_duration(nan)
{
    m_reportTimer.setInterval(timeReportIntervalMs);
    m_reportTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_reportTimer, &QTimer::timeout, this, &MpvMediaPlayer::reportTime);
    m_drainTimer.setSingleShot(true);
    m_drainTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_drainTimer, &QTimer::timeout, this, &MpvMediaPlayer::finishDraining);
    m_releaseTimer.setSingleShot(true);
    m_releaseTimer.setInterval(releaseOutputAfterMs);
    connect(&m_releaseTimer, &QTimer::timeout, this, &MpvMediaPlayer::releaseOutputIfOpen);
    m_armTimer.setSingleShot(true);
    connect(&m_armTimer, &QTimer::timeout, this, &MpvMediaPlayer::outputArmed);

    m_handle = std::make_unique<MpvHandle>(
        std::vector<MpvHandle::Setting> {
            { Mpv::keepOpen, "yes" },
            // End of file only once the queued audio has been heard: the default (weak) raises it
            // when the end is decoded, with up to 0.4 s still to play, and the pause after a pass
            // would throw that away.
            { Mpv::gaplessAudio, "no" },
            // Without a sound device or server the file still plays, silently, instead of never
            // starting.
            { Mpv::audioFallbackToNull, "yes" },
            // The audio output keeps running through pauses and seeks, fed silence. A stopped output
            // restarts with every pass, and PulseAudio mixes a restarted stream in late: each pass
            // was heard 3-19 ms into the clip. Running on, the clip follows the silence sample-exact.
            { Mpv::audioStreamSilence, "yes" },
            { Mpv::pause, "yes" },
            { Mpv::inputVoKeyboard, "no", false },
            { Mpv::osc, "no", false },
            { Mpv::ao, options.audioOutput.toUtf8(), false },
            { Mpv::vo, options.videoOutput.toUtf8(), false },
            // No cover picture as a video track (among the safe settings) either: exact seeks would
            // be aimed at its "frames".
            { Mpv::vid, options.decodesVideo ? QByteArray() : QByteArray("no") },
        },
        [this](const mpv_event& event) { handleEvent(event); });
    m_mpv = m_handle->get();
    if (!m_mpv)
        return;
    mpv_observe_property(m_mpv, observeDuration, Mpv::duration, MPV_FORMAT_DOUBLE);
    mpv_observe_property(m_mpv, observeEof, Mpv::eofReached, MPV_FORMAT_FLAG);
    mpv_observe_property(m_mpv, observeFps, Mpv::containerFps, MPV_FORMAT_DOUBLE);
}

MpvMediaPlayer::~MpvMediaPlayer()
{
    Q_EMIT aboutToClose();
    m_mpv = nullptr;
    m_handle.reset();
}

void MpvMediaPlayer::handleEvent(const mpv_event& event)
{
    switch (event.event_id) {
    case MPV_EVENT_FILE_LOADED:
        if (m_reloading) {
            m_reloadOpened = true; // its start, coming next, is the landing
            break;
        }
        m_loaded = true;
        // How an exact seek is aimed depends on the video's frame rate (none without video), and
        // the observed one may come after the first seek. Asked for now, the reply comes after
        // the file's tracks are set up; requests wait for it. Never a synchronous read here: with
        // a render context, one made while mpv sets up the video can wait for ever.
        if (m_mpv) {
            mpv_get_property_async(m_mpv, demuxerReplyBase + m_loadSerial, Mpv::currentDemuxer, MPV_FORMAT_STRING);
            mpv_get_property_async(m_mpv, fpsReplyBase + m_loadSerial, Mpv::containerFps, MPV_FORMAT_DOUBLE);
        }
        break;
    case MPV_EVENT_AUDIO_RECONFIG:
        // Closed and opened again: whether an output is open now is asked of mpv. Only once the
        // reopening's own reload has been answered: one before is an earlier reload's.
        if (m_output == Output::reopening && m_mpv)
            mpv_get_property_async(m_mpv, reopenedAoReplyBase + m_reopenSerial, Mpv::currentAo, MPV_FORMAT_STRING);
        break;
    case MPV_EVENT_GET_PROPERTY_REPLY:
        handlePropertyReply(event);
        break;
    case MPV_EVENT_END_FILE: {
        const auto* info = static_cast<const mpv_event_end_file*>(event.data);
        if (info && info->reason == MPV_END_FILE_REASON_ERROR) {
            forgetFile();
            m_playRequested = false;
            m_pendingSeek.reset();
            m_reportTimer.stop();
            Q_EMIT loadFailed();
        }
        break;
    }
    case MPV_EVENT_COMMAND_REPLY:
        handleCommandReply(event);
        break;
    case MPV_EVENT_SEEK:
        // mpv has now carried out the latest seek (it takes the command first and seeks later).
        if (m_seek == Seek::accepted)
            m_seek = Seek::carriedOut;
        break;
    case MPV_EVENT_PLAYBACK_RESTART:
        handlePlaybackRestart();
        break;
    case MPV_EVENT_PROPERTY_CHANGE:
        handlePropertyChange(event);
        break;
    default:
        break;
    }
}

void MpvMediaPlayer::handlePropertyReply(const mpv_event& event)
{
    if (event.reply_userdata == audioPtsReplyBase + m_heardReadSerial) {
        // Read in order after the unpausing and the speed. Taken as read now: it is at most as
        // old as the wait for it, so the end it gives is never early.
        m_heardReadAwaited = false;
        storeLastHeardPosition(numberOf(event));
    } else if (event.reply_userdata == reopenedAoReplyBase + m_reopenSerial) {
        // The output is open again, running on silence: the sound may follow once it runs.
        if (m_output == Output::reopening && event.error >= 0) {
            m_output = Output::settling;
            m_armTimer.start(armedOutputSettleMs);
        }
    } else if (event.reply_userdata == openAoReply) {
        // Stopped a while: an output that is open is closed. A file without sound has none, and
        // then nothing is closed or reopened. Read before the wait began again, the answer is old.
        if (event.error >= 0 && !m_releaseTimer.isActive())
            releaseOutput();
    } else if (event.reply_userdata == shownFrameReplyBase + m_seekSerial) {
        // No seek since: the position is still the time of a frame.
        const double shown = numberOf(event);
        learnShownFrame(shown);
        if (m_aimedAtFileStart && std::isfinite(shown))
            m_firstFrame = shown;
    } else if (event.reply_userdata == startFrameReplyBase + m_loadSerial && m_seekSerial == m_loadSeekSerial) {
        if (const double shown = numberOf(event); std::isfinite(shown)) {
            m_firstFrame = shown;
            learnShownFrame(shown);
        }
        if (m_awaitingFirstFrame) {
            m_awaitingFirstFrame = false;
            m_ready = true;
            applyPending();
        }
    } else if (event.reply_userdata == demuxerReplyBase + m_loadSerial) {
        const auto* property = static_cast<const mpv_event_property*>(event.data);
        m_matroska = event.error >= 0 && property && property->format == MPV_FORMAT_STRING && property->data
            && qstrcmp(*static_cast<char**>(property->data), "mkv") == 0;
    } else if (event.reply_userdata == fpsReplyBase + m_loadSerial && m_loaded && !m_ready) {
        const auto* property = static_cast<const mpv_event_property*>(event.data);
        primeSeeks(event.error >= 0 && property ? framesPerSecond(*property) : 0.0);
        if (m_matroska && !m_firstFrame) {
            // A start at 0 needs the first frame's time (see startSeek): requests wait for
            // the file's own start, which shows it.
            m_awaitingFirstFrame = true;
            return;
        }
        m_ready = true;
        applyPending();
    }
}

void MpvMediaPlayer::handleCommandReply(const mpv_event& event)
{
    if (event.reply_userdata == reopenReplyBase + m_reopenSerial) {
        // The reload has closed the output; what reconfigures it from now on is its reopening.
        if (m_output == Output::reopenAsked)
            m_output = Output::reopening;
        return;
    }
    if (event.reply_userdata == seekReplyBase + m_seekSerial && m_seek == Seek::asked) {
        if (event.error < 0) {
            endReload();
            m_seek = Seek::none; // refused: no landing will follow
            if (m_playRequested)
                setPauseFlag(false);
        } else {
            m_seek = Seek::accepted;
        }
    }
}

void MpvMediaPlayer::handlePlaybackRestart()
{
    if (m_reloading) {
        if (m_reloadOpened)
            reloadLanded();
        return;
    }
    // Only a restart after mpv has carried out the latest seek is that seek's landing. One
    // before it belongs to a replaced seek or to the file's own start, which can finish after
    // mpv has taken the seek but before it seeks.
    if (m_seek == Seek::carriedOut) {
        seekLanded();
    } else if (m_mpv && m_loaded && !seekPending() && m_seekSerial == m_loadSeekSerial && !m_firstFrame) {
        // The file's own start: the frame shown is its first.
        mpv_get_property_async(m_mpv, startFrameReplyBase + m_loadSerial, Mpv::timePos, MPV_FORMAT_DOUBLE);
    }
}

void MpvMediaPlayer::handlePropertyChange(const mpv_event& event)
{
    const auto* property = static_cast<const mpv_event_property*>(event.data);
    // Reopening, the file has no duration or frame rate for a moment: nothing changed.
    if (m_reloading && (event.reply_userdata == observeDuration || event.reply_userdata == observeFps))
        return;
    if (event.reply_userdata == observeDuration) {
        const double value = numberOf(event);
        if (!(value == m_duration) && !(std::isnan(value) && std::isnan(m_duration))) {
            m_duration = value;
            Q_EMIT durationChanged(value);
        }
    } else if (event.reply_userdata == observeFps) {
        primeSeeks(framesPerSecond(*property));
    } else if (event.reply_userdata == observeEof) {
        handleEndOfFile(property->format == MPV_FORMAT_FLAG && *static_cast<int*>(property->data));
    }
}

void MpvMediaPlayer::handleEndOfFile(bool atEnd)
{
    m_eofObserved = atEnd;
    if (!atEnd)
        return;
    if (seekPending()) {
        if (m_seek != Seek::carriedOut)
            return; // left over from before the latest seek
        seekLanded(); // the seek went to or past the end
    }
    if (m_playRequested && !m_drainTimer.isActive())
        drainToTheStop();
}

void MpvMediaPlayer::drainToTheStop()
{
    // keep-open has paused mpv on the boundary (or the end of the media) once the last sound left
    // its own queue; the output, running on, still plays it.
    m_reportTimer.stop();
    const double stop = stopPosition();
    double heard = audioPts();
    if (!std::isfinite(heard) && std::isfinite(m_lastHeard)) {
        // mpv has none once its own queue is empty: the last one (read while playing, up to a
        // report interval old, or older on a busy machine) moved on since at the rate.
        heard = m_lastHeard + double(m_lastHeardClock.nsecsElapsed()) / 1e9 * m_rate;
    }
    double remaining = 0;
    if (std::isfinite(heard)) {
        remaining = (stop - heard) / m_rate;
    } else if (m_awaitingSound && m_landedAt) {
        // None read since playing began (the thread held up the whole pass): the sound began as
        // long after the unpausing as the output is known to hold.
        const double playedFor = double(m_unpauseClock.nsecsElapsed()) / 1e9;
        remaining = m_outputDelay + (stop - *m_landedAt) / m_rate - playedFor;
    } else {
        // mpv has just handed on the last sound: the output holds about its delay.
        remaining = m_outputDelay;
    }
    if (m_awaitingSound && std::isfinite(heard) && m_landedAt) {
        // A pass shorter than what the output holds ends before its sound is heard, so its start
        // was never timed: the sound begins as much after the landing as the output still has to
        // play before it.
        const double delay = double(m_unpauseClock.nsecsElapsed()) / 1e9 + (*m_landedAt - heard) / m_rate;
        if (delay >= minOutputDelay && delay <= maxDrainSeconds)
            m_outputDelay = delay;
    }
    m_awaitingSound = false;
    remaining = std::clamp(remaining, 0.0, maxDrainSeconds);
    m_drainFrom = std::isfinite(heard) ? std::min(heard, stop) : stop - remaining * m_rate;
    m_drainClock.start();
    m_drainTimer.start(int(std::lround(remaining * 1000.0)));
}

void MpvMediaPlayer::applyPending()
{
    if (m_pendingSeek) {
        const double target = *m_pendingSeek;
        m_pendingSeek.reset();
        startSeek(target);
    }
    if (m_playRequested) {
        if (!seekPending())
            setPauseFlag(false);
        m_reportTimer.start();
    } else {
        scheduleOutputRelease();
    }
}

void MpvMediaPlayer::load(const QString& absolutePath)
{
    m_path = QFileInfo(absolutePath).absoluteFilePath();
    ++m_loadSerial;
    forgetFile();
    m_loadSeekSerial = m_seekSerial;
    m_matroska = false;
    m_firstFrame.reset();
    m_aimedAtFileStart = false;
    m_preparedStart.reset();
    m_landedAt.reset();
    m_framesPerSecond = 0;
    m_frameAnchor = 0;
    m_firstFrameShown.reset();
    m_duration = nan;
    if (!m_mpv) {
        // Nothing can ever play: say so, as for a file mpv refuses, once the caller is listening.
        const quint64 serial = m_loadSerial;
        QMetaObject::invokeMethod(
            this,
            [this, serial] {
                if (serial == m_loadSerial)
                    Q_EMIT loadFailed();
            },
            Qt::QueuedConnection);
        return;
    }
    openFile(0);
}

void MpvMediaPlayer::openFile(quint64 replyUserdata)
{
    const QByteArray path = QFile::encodeName(m_path);
    // An argument array, never a command string: the path is taken as it is.
    const char* args[] = { Mpv::loadfile, path.constData(), "replace", nullptr };
    mpv_command_async(m_mpv, replyUserdata, args);
}

void MpvMediaPlayer::forgetFile()
{
    // No file is open, nor any seek, reopening or stop under way on one.
    endReload();
    m_awaitingFirstFrame = false;
    m_loaded = false;
    m_ready = false;
    m_seek = Seek::none;
    m_drainTimer.stop();
    m_positionAnchor.reset();
    m_playingOn = false;
}

void MpvMediaPlayer::play(double rate)
{
    if (!std::isfinite(rate) || rate <= 0)
        return;
    m_rate = rate;
    m_playRequested = true;
    m_positionAnchor.reset();
    m_releaseTimer.stop();
    if (!m_mpv)
        return;
    mpv_set_property_async(m_mpv, 0, Mpv::speed, MPV_FORMAT_DOUBLE, &m_rate);
    if (m_output == Output::released)
        rearmOutput();
    if (m_ready && m_preparedStart) {
        // Prepared for a start that did not come: go back to where playing was asked from.
        m_preparedStart.reset();
        startSeek(m_lastPosition);
    }
    if (m_ready) {
        // Resting on a boundary, mpv decodes nothing more until it seeks, whatever the new
        // boundary: without the seek it would show "playing" with nothing heard. A seek still on
        // its way when the boundary moved may already have been carried out on the old one (its
        // landing not yet reported on a busy machine): it is made again, now on the new one.
        if (m_boundaryMovedAtRest || (!seekPending() && restsAtAnEnd()))
            startSeek(position());
        // Paused, the audio output still holds sound from where mpv rests (a prepared start, a
        // file's beginning). Unpaused before a seek is carried out, a moment of it is heard before
        // the seek throws it away: the landing unpauses instead.
        if (!seekPending())
            setPauseFlag(false);
        if (!m_reportTimer.isActive())
            m_reportTimer.start();
    }
}

void MpvMediaPlayer::pause()
{
    // Sound is leaving the output: a pass under way, or the end of one still playing out. Not
    // for a file without sound.
    double heard = nan;
    if (m_playRequested && m_ready && !seekPending() && !m_preparedStart) {
        heard = audioPosition();
        if (!std::isfinite(heard) && std::isfinite(audioPts()))
            heard = m_landedAt.value_or(position()); // only the silence before the landing was heard
    }
    m_drainTimer.stop();
    m_playRequested = false;
    m_reportTimer.stop();
    setPauseFlag(true);
    if (std::isfinite(heard))
        silenceOutput(heard);
    scheduleOutputRelease();
}

void MpvMediaPlayer::scheduleOutputRelease()
{
    if (!m_playRequested && m_output != Output::released)
        m_releaseTimer.start();
}

bool MpvMediaPlayer::mayReleaseOutput()
{
    if (!m_mpv || m_playRequested || m_output == Output::released)
        return false;
    if (!m_ready || seekPending() || m_reloading || isArming()) {
        // Reopening the output makes mpv seek to where it is: not while a seek of ours is on its
        // way, whose landing it could pass for.
        m_releaseTimer.start();
        return false;
    }
    return true;
}

void MpvMediaPlayer::releaseOutputIfOpen()
{
    // A file without sound has no output: nothing to close, and nothing to wait for at the next
    // play. Asked, never read at once: with a render context, a synchronous read can wait for ever.
    if (mayReleaseOutput())
        mpv_get_property_async(m_mpv, openAoReply, Mpv::currentAo, MPV_FORMAT_STRING);
}

void MpvMediaPlayer::releaseOutput()
{
    if (!mayReleaseOutput())
        return;
    // Fed silence through pauses, the output keeps the next start sample-exact, but costs a few %
    // of a core for as long as playing is stopped. Closed, it costs nothing; playing again opens
    // it first (rearmOutput). mpv's own position moves on by what the output held as it closes:
    // the player's, where the sound stopped, is where playing goes on.
    m_lastPosition = position();
    m_output = Output::released;
    int no = 0;
    mpv_set_property_async(m_mpv, 0, Mpv::audioStreamSilence, MPV_FORMAT_FLAG, &no);
    const char* args[] = { Mpv::aoReload, nullptr };
    mpv_command_async(m_mpv, 0, args);
}

void MpvMediaPlayer::rearmOutput()
{
    // Opened again on silence, the output runs a moment before the sound follows (outputArmed):
    // a stream that starts with the sound is mixed in late.
    m_output = Output::reopenAsked;
    ++m_reopenSerial;
    int yes = 1;
    mpv_set_property_async(m_mpv, 0, Mpv::audioStreamSilence, MPV_FORMAT_FLAG, &yes);
    const char* args[] = { Mpv::aoReload, nullptr };
    mpv_command_async(m_mpv, reopenReplyBase + m_reopenSerial, args);
    m_armTimer.start(armOutputTimeoutMs);
    // Reopening makes mpv seek to where it is; one of ours after it is the landing that counts.
    if (m_ready && !m_reloading)
        startSeek(seekPending() ? m_seekTarget : m_lastPosition);
}

void MpvMediaPlayer::outputArmed()
{
    m_output = Output::running;
    if (m_mpv && m_playRequested && m_ready && !seekPending() && !m_reloading)
        setPauseFlag(false);
}

void MpvMediaPlayer::silenceOutput(double heard)
{
    // The output runs on through pauses, and mpv pauses by feeding it silence from then on:
    // what it already holds (about 0.1 s on PulseAudio) would still be heard. Reopened, it drops
    // that at once, and runs on silence again long before anything else plays. mpv has decoded
    // past what was heard: going back there, playing on starts where the sound stopped.
    const char* args[] = { Mpv::aoReload, nullptr };
    mpv_command_async(m_mpv, 0, args);
    m_lastPosition = heard;
    startSeek(heard);
}

void MpvMediaPlayer::setPauseFlag(bool paused)
{
    if (!paused && isArming())
        return; // once the output runs again (outputArmed)
    m_positionAnchor.reset();
    m_playingOn = !paused;
    if (!m_mpv)
        return;
    // Started on a landing, the sound is heard once the output has played what it holds.
    m_awaitingSound = !paused && (m_mpvPaused || m_awaitingSound) && m_landedAt.has_value();
    if (m_awaitingSound && m_mpvPaused)
        m_unpauseClock.start();
    m_mpvPaused = paused;
    int flag = paused ? 1 : 0;
    mpv_set_property_async(m_mpv, 0, Mpv::pause, MPV_FORMAT_FLAG, &flag);
    // A figure read before would be carried on across the pause. Asked for now, the end of the
    // pass has one even if no report comes before it (a busy machine): mpv answers in order, after
    // the unpausing and the speed, where a read made at once may come before both.
    dropLastHeardPosition();
    if (!paused) {
        m_heardReadAwaited = true;
        mpv_get_property_async(m_mpv, audioPtsReplyBase + m_heardReadSerial, Mpv::audioPts, MPV_FORMAT_DOUBLE);
    }
}

void MpvMediaPlayer::dropLastHeardPosition()
{
    m_lastHeard = nan;
    ++m_heardReadSerial;
    m_heardReadAwaited = false;
}

void MpvMediaPlayer::readLastHeardPosition()
{
    // Until the read asked for at the unpausing has come, one made now may still see mpv paused,
    // or at the old speed.
    if (!m_mpvPaused && !m_heardReadAwaited)
        storeLastHeardPosition(audioPts());
}

void MpvMediaPlayer::storeLastHeardPosition(double heard)
{
    if (!std::isfinite(heard))
        return;
    m_lastHeard = heard;
    m_lastHeardClock.start();
}

void MpvMediaPlayer::seek(double seconds)
{
    const double target = std::isfinite(seconds) && seconds > 0 ? seconds : 0.0;
    const bool prepared = m_preparedStart && *m_preparedStart == target;
    m_preparedStart.reset();
    m_lastPosition = target;
    if (!m_ready) {
        m_pendingSeek = target;
        return;
    }
    if (prepared) {
        // Already there (or on the way): only the landing report is owed.
        if (!seekPending())
            reportTime();
        return;
    }
    startSeek(target);
}

void MpvMediaPlayer::prepareStart(double seconds)
{
    if (!m_mpv || !m_ready || m_playRequested || !std::isfinite(seconds))
        return;
    const double target = std::max(0.0, seconds);
    // Decoding up to the start (from a key frame that may be seconds earlier) happens now,
    // in the pause, not when the pass starts. Until then the player still says it is where it
    // was: its reports and position() stay on the last position.
    startSeek(target);
    m_preparedStart = target;
}

void MpvMediaPlayer::startSeek(double seconds)
{
    if (!m_mpv)
        return;
    m_drainTimer.stop();
    m_positionAnchor.reset();
    m_playingOn = false;
    m_landedAt.reset();
    m_awaitingSound = false;
    dropLastHeardPosition();
    ++m_seekSerial;
    m_seekTarget = seconds;
    m_seek = Seek::asked;
    m_boundaryMovedAtRest = false;
    if (m_reloading) {
        // mpv takes no seek while it reopens the file: this one follows the landing.
        m_seekAfterReload = seconds;
        return;
    }
    double aim = seconds;
    double delay = 0;
    double frame = seconds;
    if (m_framesPerSecond > 0) {
        // With video, mpv starts the sound together with the first frame shown, at that frame's
        // time: a clip starting between two frames would be heard up to a frame early or late.
        // The seek shows the frame nearest the target (on a tie the one covering it, with 2 ms of
        // slack for millisecond timestamps), and the sound is shifted by the distance to it, so it
        // starts on the target itself; picture and sound then stay within half a frame.
        const double period = framePeriod();
        const double half = period / 2;
        // Counted from the last frame shown, so a frame rate a little off (a short file's
        // average) matters little near it, and a restart finds the very frame of its last pass.
        frame = m_frameAnchor + std::ceil((seconds - m_frameAnchor - half - 0.002) / period) * period;
        if (frame < 0)
            frame += period;
        delay = std::clamp(frame - seconds, -half, half);
        // mpv keeps frames from 5 ms before the target: aimed so, it keeps the predicted frame
        // even when the learnt phase is a little off, and drops the one before it.
        aim = std::max(0.0, frame - half + 0.005);
    }
    // mpv's Matroska demuxer, seeking to the first key frame, drops every block stamped before it:
    // when the video starts after the sound (WebM's Opus begins 6.5 ms before its first frame,
    // at 7 ms), the first Opus packet goes and a start there is heard 20 ms late. Played from
    // the file's beginning, with no seek, the packet is kept; mpv cuts the sound at the first
    // frame minus the delay, which is this start.
    const bool fromFileStart = m_matroska && m_firstFrame && *m_firstFrame > 0.0005
        && (m_framesPerSecond > 0 ? frame : seconds) <= *m_firstFrame + 0.0005;
    if (fromFileStart && m_framesPerSecond <= 0)
        delay = *m_firstFrame - seconds;
    if (delay != m_audioDelay) {
        // Set before the seek: mpv cuts the sound at the frame's time minus this delay.
        m_audioDelay = delay;
        mpv_set_property_async(m_mpv, 0, Mpv::audioDelay, MPV_FORMAT_DOUBLE, &delay);
    }
    m_aimedAtFileStart = fromFileStart || aim <= 0;
    if (fromFileStart) {
        m_reloading = true;
        m_reloadOpened = false;
        // Kept open across the reload, the output plays on; closed, a restarted PulseAudio stream
        // is mixed in late.
        const char* weak = "weak";
        mpv_set_property_async(m_mpv, 0, Mpv::gaplessAudio, MPV_FORMAT_STRING, &weak);
        openFile(seekReplyBase + m_seekSerial);
        return;
    }
    const QByteArray target = numberText(aim);
    const char* args[] = { Mpv::seek, target.constData(), "absolute+exact", nullptr };
    mpv_command_async(m_mpv, seekReplyBase + m_seekSerial, args);
}

void MpvMediaPlayer::reloadLanded()
{
    const std::optional<double> next = m_seekAfterReload;
    endReload();
    if (next)
        startSeek(*next);
    else
        seekLanded();
}

void MpvMediaPlayer::endReload()
{
    m_seekAfterReload.reset();
    if (!m_reloading)
        return;
    m_reloading = false;
    m_reloadOpened = false;
    if (!m_mpv)
        return;
    const char* no = "no";
    mpv_set_property_async(m_mpv, 0, Mpv::gaplessAudio, MPV_FORMAT_STRING, &no);
}

void MpvMediaPlayer::seekLanded()
{
    m_seek = Seek::none;
    m_landedAt = m_seekTarget;
    // Landed inside a video, the position is the time of the frame shown (on an end it is the
    // seek's own target).
    if (m_mpv && m_framesPerSecond > 0 && m_seekTarget < stopPosition() - 0.001)
        mpv_get_property_async(m_mpv, shownFrameReplyBase + m_seekSerial, Mpv::timePos, MPV_FORMAT_DOUBLE);
    // Playing waits for the landing. Also, a boundary moved below the old position can stop (and
    // keep-open pause) mpv before the seek lands; playing was asked for, so it goes on from here.
    if (m_playRequested)
        setPauseFlag(false);
    if (!m_preparedStart)
        reportTime();
}

void MpvMediaPlayer::setVolume(float volume)
{
    if (!std::isfinite(volume) || !m_mpv)
        return;
    double value = double(std::clamp(volume, 0.0f, 1.0f)) * 100.0;
    mpv_set_property_async(m_mpv, 0, Mpv::volume, MPV_FORMAT_DOUBLE, &value);
}

void MpvMediaPlayer::setEndBoundary(std::optional<double> seconds)
{
    if (seconds && !std::isfinite(*seconds))
        seconds.reset();
    if (seconds && *seconds < 0)
        seconds = 0.0;
    if (!m_playRequested && seconds != m_boundary)
        m_boundaryMovedAtRest = true;
    m_boundary = seconds;
    if (!m_mpv)
        return;
    const QByteArray value = seconds ? numberText(*seconds) : QByteArray("none");
    const char* text = value.constData();
    mpv_set_property_async(m_mpv, 0, Mpv::end, MPV_FORMAT_STRING, &text);
}

double MpvMediaPlayer::stopPosition() const
{
    if (m_boundary && (!std::isfinite(m_duration) || *m_boundary < m_duration))
        return *m_boundary;
    if (std::isfinite(m_duration))
        return m_duration;
    return position();
}

double MpvMediaPlayer::position() const
{
    // Closing and reopening the output moves mpv's figure on by what the output held.
    if (!m_mpv || !m_ready || seekPending() || m_preparedStart || m_output != Output::running)
        return m_lastPosition;
    double value = 0;
    if (mpv_get_property(m_mpv, Mpv::timePos, MPV_FORMAT_DOUBLE, &value) < 0 || !std::isfinite(value))
        return m_lastPosition;
    return floored(value);
}

void MpvMediaPlayer::primeSeeks(double fps)
{
    // An exact seek in MP3 or AAC starts decoding at the target's own frame, whose first tens
    // of milliseconds come out silent (the decoder's delay and bit reservoir): every pass would
    // be heard 30-80 ms late. Starting the decoder a little earlier fills them. Not for video,
    // where the demuxer goes back to a key frame anyway and an earlier position can cost a whole
    // further group of frames.
    if (!m_mpv)
        return;
    const bool hasVideo = fps >= 1 && fps <= 240;
    const char* offset = hasVideo ? "0" : "0.1";
    mpv_set_property_async(m_mpv, 0, Mpv::hrSeekDemuxerOffset, MPV_FORMAT_STRING, &offset);
    m_framesPerSecond = hasVideo ? fps : 0.0;
    if (!m_landedAt && !seekPending())
        m_landedAt = 0.0; // the file's own start
}

void MpvMediaPlayer::learnShownFrame(double seconds)
{
    if (!std::isfinite(seconds))
        return;
    m_frameAnchor = seconds;
    if (!m_firstFrameShown)
        m_firstFrameShown = seconds;
}

double MpvMediaPlayer::framePeriod() const
{
    // The container's frame rate is an average that can be a frame's worth off in a short file
    // (50 frames said to last 1.96 s): the frames shown so far give the true one.
    const double estimate = 1.0 / m_framesPerSecond;
    if (m_firstFrameShown) {
        const double span = std::abs(m_frameAnchor - *m_firstFrameShown);
        const double frames = std::round(span / estimate);
        if (frames >= 1)
            return span / frames;
    }
    return estimate;
}

bool MpvMediaPlayer::restsAtAnEnd() const
{
    // The observed flag, never a synchronous read: with a render context, one made while mpv
    // sets up the video can wait for ever.
    return m_eofObserved;
}

double MpvMediaPlayer::outputDelay() const
{
    // Resting on a prepared start, mpv's audio position trails the landing by the silence the
    // output holds ahead of it: a start now is heard that much later. That is what counts, not
    // what the last start found: an output just opened, or one that ran down in the pause, holds
    // less. Right at the landing, before the output has been asked, mpv says the landing itself;
    // then what was learnt stands.
    if (m_preparedStart && m_landedAt && !seekPending() && !m_playRequested && m_output == Output::running) {
        const double heard = audioPts();
        if (std::isfinite(heard) && heard < *m_landedAt - 0.0005) {
            const double ahead = (*m_landedAt - heard) / m_rate;
            if (ahead <= maxDrainSeconds)
                return ahead;
        }
    }
    return m_outputDelay;
}

double MpvMediaPlayer::audioPts() const
{
    double value = nan;
    if (!m_mpv || !m_loaded || mpv_get_property(m_mpv, Mpv::audioPts, MPV_FORMAT_DOUBLE, &value) < 0)
        return nan;
    return value;
}

double MpvMediaPlayer::audioPosition() const
{
    if (m_drainTimer.isActive()) {
        // mpv's figure stands still once its queue is empty; the output plays on at the rate.
        return std::min(stopPosition(), m_drainFrom + double(m_drainClock.nsecsElapsed()) / 1e9 * m_rate);
    }
    const double value = audioPts();
    if (m_landedAt && value < *m_landedAt - 0.0005)
        return nan; // still the silence before the file's sound
    return value;
}

void MpvMediaPlayer::finishDraining()
{
    if (!m_playRequested)
        return;
    m_playRequested = false;
    m_lastPosition = stopPosition();
    scheduleOutputRelease();
    Q_EMIT endReached(m_lastPosition);
}

void MpvMediaPlayer::measureOutputDelay()
{
    if (!m_awaitingSound || !m_landedAt)
        return;
    const double heard = audioPts();
    // Still the silence ahead of the sound (or no sound at all). Right at the landing, before
    // the output has been asked what it holds, mpv says the landing itself.
    if (!std::isfinite(heard) || heard <= *m_landedAt + 0.0005)
        return;
    m_awaitingSound = false;
    // The sound began as much earlier as has been heard of it since.
    const double delay = double(m_unpauseClock.nsecsElapsed()) / 1e9 - (heard - *m_landedAt) / m_rate;
    if (delay >= minOutputDelay && delay <= maxDrainSeconds)
        m_outputDelay = delay;
}

double MpvMediaPlayer::floored(double position) const
{
    // With video, the position follows the frames shown, which the silence does not delay.
    return m_landedAt && m_framesPerSecond <= 0 ? std::max(position, *m_landedAt) : position;
}

std::optional<double> MpvMediaPlayer::clockedPosition() const
{
    if (!m_positionAnchor || !m_playRequested || m_mpvPaused || m_awaitingSound
        || m_anchorClock.elapsed() >= positionReadIntervalMs)
        return std::nullopt;
    const double value = *m_positionAnchor + double(m_anchorClock.nsecsElapsed()) / 1e9 * m_rate;
    // Near the stop mpv says where it is: a report there can end playing, and mpv may have
    // fallen behind the clock (a busy machine) by up to one read's age.
    if (value >= stopPosition() - endReportGuard - positionReadIntervalMs / 1000.0 * m_rate)
        return std::nullopt;
    return value;
}

void MpvMediaPlayer::reportTime()
{
    if (!m_mpv || !m_ready || seekPending() || m_preparedStart)
        return;
    // Playing on from a landing too: while the output fills, mpv's figure can step back, and
    // so it can right after a change of speed (by up to 0.4 s).
    const bool playingOn = m_playingOn;
    double value = 0;
    if (const std::optional<double> clocked = clockedPosition()) {
        value = *clocked;
    } else {
        if (mpv_get_property(m_mpv, Mpv::timePos, MPV_FORMAT_DOUBLE, &value) < 0 || !std::isfinite(value))
            return;
        measureOutputDelay();
        value = floored(value);
        readLastHeardPosition();
        // Only once the sound is heard: before, the position rests on the landing.
        if (m_playRequested && !m_mpvPaused && !m_awaitingSound) {
            m_positionAnchor = value;
            m_anchorClock.start();
        } else {
            m_positionAnchor.reset();
        }
    }
    // mpv's own figure moves in steps of the sound it hands on, a little behind the clock:
    // playing on, the position never goes back.
    if (playingOn)
        value = std::max(value, m_lastPosition);
    m_lastPosition = value;
    // mpv stops on the boundary by itself and says so once the sound before it has played out;
    // a report just before it would end the pass with that sound still queued.
    if (m_playRequested && m_boundary && value >= *m_boundary - endReportGuard)
        return;
    Q_EMIT timeReported(value);
}

std::unique_ptr<MediaPlayer> MpvMediaPlayerFactory::create(const QString& absolutePath)
{
    auto player = std::make_unique<MpvMediaPlayer>(m_options);
    player->load(absolutePath);
    return player;
}

} // namespace lumaro
