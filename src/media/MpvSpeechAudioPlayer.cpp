#include "media/MpvSpeechAudioPlayer.h"

#include "media/MpvSafeSettings.h"

#include <QFileInfo>
#include <algorithm>
#include <clocale>
#include <mpv/client.h>
#include <string_view>

namespace lumaro {

namespace {

QByteArray numberText(double value)
{
    return QByteArray::number(value, 'f', 6);
}

double clampedRate(double rate)
{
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
    std::setlocale(LC_NUMERIC, "C");
    m_mpv = mpv_create();
    if (!m_mpv)
        return;
    const QByteArray ao = options.audioOutput.toUtf8();
    const std::pair<const char*, const char*> settings[] = {
        { "pause", "no" },
        { "vid", "no" },
        { "vo", "null" },
        // Only files: no protocols that open connections or other programs.
        { "protocol-whitelist", "file" },
    };
    bool usable = applySafeMpvSettings(m_mpv);
    for (const auto& [name, value] : settings) {
        // An mpv without protocol whitelists still plays the local files it is given.
        if (mpv_set_option_string(m_mpv, name, value) < 0 && std::string_view(name) != "protocol-whitelist")
            usable = false;
    }
    if (!usable) {
        mpv_terminate_destroy(m_mpv);
        m_mpv = nullptr;
        return;
    }
    if (!ao.isEmpty())
        mpv_set_option_string(m_mpv, "ao", ao.constData());
    if (mpv_initialize(m_mpv) < 0) {
        mpv_terminate_destroy(m_mpv);
        m_mpv = nullptr;
        return;
    }
    mpv_set_wakeup_callback(m_mpv, &MpvSpeechAudioPlayer::onWakeup, this);
}

MpvSpeechAudioPlayer::~MpvSpeechAudioPlayer()
{
    if (!m_mpv)
        return;
    mpv_set_wakeup_callback(m_mpv, nullptr, nullptr);
    mpv_terminate_destroy(m_mpv);
}

bool MpvSpeechAudioPlayer::play(const QString& absolutePath, double rate)
{
    stop();
    const QFileInfo info(absolutePath);
    if (!m_mpv || absolutePath.isEmpty() || !info.isAbsolute() || !info.isFile() || !info.isReadable()
        || info.size() == 0)
        return false;
    m_rate = clampedRate(rate);
    const QByteArray speed = numberText(m_rate);
    mpv_set_property_string(m_mpv, "speed", speed.constData());
    // The path never reaches mpv as a URL or an option: an argument array with an absolute path.
    const QByteArray path = info.absoluteFilePath().toUtf8();
    const char* args[] = { "loadfile", path.constData(), "replace", nullptr };
    if (mpv_command(m_mpv, args) < 0)
        return false;
    m_path = info.absoluteFilePath();
    m_playing = true;
    m_waitingForStart = true;
    ++m_loadSerial;
    return true;
}

void MpvSpeechAudioPlayer::stop()
{
    if (!m_mpv || !m_playing)
        return;
    m_playing = false;
    m_waitingForStart = false;
    const char* args[] = { "stop", nullptr };
    mpv_command(m_mpv, args);
}

void MpvSpeechAudioPlayer::setRate(double rate)
{
    m_rate = clampedRate(rate);
    if (!m_mpv)
        return;
    const QByteArray speed = numberText(m_rate);
    mpv_set_property_string(m_mpv, "speed", speed.constData());
}

void MpvSpeechAudioPlayer::onWakeup(void* context)
{
    auto* self = static_cast<MpvSpeechAudioPlayer*>(context);
    if (!self->m_wakeupPosted.exchange(true))
        QMetaObject::invokeMethod(self, &MpvSpeechAudioPlayer::drainEvents, Qt::QueuedConnection);
}

void MpvSpeechAudioPlayer::drainEvents()
{
    m_wakeupPosted = false;
    while (m_mpv) {
        const mpv_event* event = mpv_wait_event(m_mpv, 0);
        if (!event || event->event_id == MPV_EVENT_NONE)
            break;
        if (event->event_id == MPV_EVENT_START_FILE) {
            const auto* info = static_cast<const mpv_event_start_file*>(event->data);
            if (m_waitingForStart && info) {
                m_activeEntry = quint64(info->playlist_entry_id);
                m_waitingForStart = false;
            }
        } else if (event->event_id == MPV_EVENT_END_FILE) {
            const auto* info = static_cast<const mpv_event_end_file*>(event->data);
            // Ends of files that a newer play() replaced are not this sound's.
            if (!info || m_waitingForStart || quint64(info->playlist_entry_id) != m_activeEntry || !m_playing)
                continue;
            m_playing = false;
            if (info->reason == MPV_END_FILE_REASON_ERROR)
                Q_EMIT failed();
            else
                Q_EMIT finished();
        }
    }
}

} // namespace lumaro
