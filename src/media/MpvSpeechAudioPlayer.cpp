/*
 * Plays single local sound files on a private mpv handle that is created unpaused, with no video
 * track and a null video output. play() checks the path, sets the speed and replaces whatever was
 * loaded. The START_FILE event that follows records the new playlist entry's id. Only an END_FILE
 * carrying that id, while still playing, becomes finished() or failed().
 */
#include "media/MpvSpeechAudioPlayer.h"

#include "media/MpvHandle.h"
#include "media/MpvNames.h"

#include <QFileInfo>
#include <algorithm>
#include <mpv/client.h>

namespace lumaro {

namespace {

QByteArray speedNumberText(double value)
{
    // Six fixed decimals keep the text a plain decimal: 1.25 becomes "1.250000".
    return QByteArray::number(value, 'f', 6);
}

double clampedRate(double rate)
{
    // Rates outside the range are pinned to it: 2.0 plays at 1.5, 0.1 at 0.5.
    return std::clamp(rate, 0.5, 1.5);
}

} // namespace

MpvSpeechAudioPlayer::MpvSpeechAudioPlayer(QObject* parent)
    : MpvSpeechAudioPlayer(Options {}, parent)
{
}

MpvSpeechAudioPlayer::MpvSpeechAudioPlayer(const Options& options, QObject* parent)
    : QObject(parent)
{
    m_handle = std::make_unique<MpvHandle>(
        std::vector<MpvHandle::Setting> {
            { mpvName::pause, "no" },
            { mpvName::vid, "no" },
            { mpvName::vo, "null" },
            // Only files: no protocols that open connections or other programs. An mpv without
            // protocol whitelists still plays the local files it is given.
            { mpvName::protocolWhitelist, "file", false },
            { mpvName::ao, options.audioOutput.toUtf8(), false },
        },
        [this](const mpv_event& event) { handleEvent(event); });
    m_mpv = m_handle->get();
}

MpvSpeechAudioPlayer::~MpvSpeechAudioPlayer()
{
    // m_mpv is cleared before the handle is destroyed, so it never points at a handle on its way
    // out.
    m_mpv = nullptr;
    m_handle.reset();
}

bool MpvSpeechAudioPlayer::play(const QString& absolutePath, double rate)
{
    // Stopping first means the old sound's end event is ignored, and a refused file leaves nothing
    // marked as playing.
    stop();
    const QFileInfo info(absolutePath);
    // Empty, relative, missing, unreadable and zero-byte files are all refused before mpv sees
    // them.
    if (!m_mpv || absolutePath.isEmpty() || !info.isAbsolute() || !info.isFile() || !info.isReadable()
        || info.size() == 0)
        return false;
    m_rate = clampedRate(rate);
    const QByteArray speed = speedNumberText(m_rate);
    // The speed is set before loading, so the file starts at the clamped rate.
    mpv_set_property_string(m_mpv, mpvName::speed, speed.constData());
    // The path never reaches mpv as a URL or an option: an argument array with an absolute path.
    const QByteArray path = info.absoluteFilePath().toUtf8();
    const char* args[] = { mpvName::loadfile, path.constData(), "replace", nullptr };
    // On refusal m_path keeps the previous file's path and m_playing stays false.
    if (mpv_command(m_mpv, args) < 0)
        return false;
    m_path = info.absoluteFilePath();
    m_playing = true;
    // Until START_FILE names the new entry, every END_FILE is dropped, including that of the file
    // being replaced.
    m_waitingForStart = true;
    ++m_loadSerial;
    return true;
}

void MpvSpeechAudioPlayer::stop()
{
    // Does nothing when nothing plays, so an idle handle gets no stop command.
    if (!m_mpv || !m_playing)
        return;
    m_playing = false;
    m_waitingForStart = false;
    const char* args[] = { mpvName::stop, nullptr };
    mpv_command(m_mpv, args);
}

void MpvSpeechAudioPlayer::setRate(double rate)
{
    m_rate = clampedRate(rate);
    // The rate is kept even without a handle.
    if (!m_mpv)
        return;
    const QByteArray speed = speedNumberText(m_rate);
    mpv_set_property_string(m_mpv, mpvName::speed, speed.constData());
}

void MpvSpeechAudioPlayer::handleEvent(const mpv_event& event)
{
    if (event.event_id == MPV_EVENT_START_FILE) {
        const auto* info = static_cast<const mpv_event_start_file*>(event.data);
        if (m_waitingForStart && info) {
            // The first START_FILE after play() is taken as this sound's entry.
            m_activeEntry = quint64(info->playlist_entry_id);
            m_waitingForStart = false;
        }
    } else if (event.event_id == MPV_EVENT_END_FILE) {
        const auto* info = static_cast<const mpv_event_end_file*>(event.data);
        // Ends of files that a newer play() replaced are not this sound's.
        if (!info || m_waitingForStart || quint64(info->playlist_entry_id) != m_activeEntry || !m_playing)
            return;
        // Cleared before either signal, so a slot that calls isPlaying() or play() sees the sound
        // as ended.
        m_playing = false;
        // Only an error ending counts as a failure; a stop() or a replacement never gets here,
        // because both are filtered out above.
        if (info->reason == MPV_END_FILE_REASON_ERROR)
            Q_EMIT failed();
        else
            Q_EMIT finished();
    }
}

} // namespace lumaro
