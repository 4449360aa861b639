#pragma once

// Writes test videos with libmpv's own encoder (no other tool needed): mpv's lavfi test picture,
// H.264 with a chosen keyframe interval (or VP9 in WebM), and optionally a WAV as its sound.
#include <QString>
#include <clocale>
#include <mpv/client.h>

namespace lumaro::test {

inline bool encodeTestVideo(const QString& path, double seconds, const char* videoCodec, const QString& videoOptions,
    const char* audioCodec, const QString& audioWav, const QString& size = QStringLiteral("320x240"))
{
    std::setlocale(LC_NUMERIC, "C");
    mpv_handle* h = mpv_create();
    if (!h)
        return false;
    const QByteArray out = path.toUtf8();
    const QByteArray codecOptions = videoOptions.toUtf8();
    const QByteArray audio = audioWav.toUtf8();
    mpv_set_option_string(h, "config", "no");
    mpv_set_option_string(h, "o", out.constData());
    mpv_set_option_string(h, "ovc", videoCodec);
    mpv_set_option_string(h, "ovcopts", codecOptions.constData());
    mpv_set_option_string(h, "oac", audioCodec);
    mpv_set_option_string(h, "ao", "null");
    if (!audio.isEmpty())
        mpv_set_option_string(h, "audio-files", audio.constData());
    if (mpv_initialize(h) < 0) {
        mpv_terminate_destroy(h);
        return false;
    }
    const QByteArray source
        = QStringLiteral("av://lavfi:testsrc=duration=%1:size=%2:rate=25").arg(seconds).arg(size).toUtf8();
    const char* args[] = { "loadfile", source.constData(), nullptr };
    mpv_command(h, args);
    bool ok = false;
    for (;;) {
        mpv_event* event = mpv_wait_event(h, 120);
        if (event->event_id == MPV_EVENT_NONE)
            break;
        if (event->event_id == MPV_EVENT_END_FILE) {
            ok = static_cast<mpv_event_end_file*>(event->data)->reason == MPV_END_FILE_REASON_EOF;
            break;
        }
    }
    mpv_terminate_destroy(h);
    return ok;
}

inline bool writeTestVideo(const QString& path, double seconds, int keyframeInterval, const QString& audioWav = {},
    const QString& size = QStringLiteral("320x240"))
{
    return encodeTestVideo(path, seconds, "libx264",
        QStringLiteral("g=%1,keyint_min=%1,preset=ultrafast").arg(keyframeInterval), "aac", audioWav, size);
}

// A WebM as the web and most downloaders make it: VP9 and Opus, whose first packet starts 6.5 ms
// before the first frame.
inline bool writeTestWebm(const QString& path, double seconds, const QString& audioWav)
{
    return encodeTestVideo(
        path, seconds, "libvpx-vp9", QStringLiteral("g=250,deadline=realtime,cpu-used=8"), "libopus", audioWav);
}

} // namespace lumaro::test
