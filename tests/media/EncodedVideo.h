#pragma once

#include <QDir>
#include <QFile>
#include <QString>
#include <mpv/client.h>

namespace lumaro::test {

// Encodes a small H.264 MP4 of `seconds` (a moving test picture, 64x48 at 25 frames per
// second, one key frame) with libmpv's own encoder, which the player's library already
// brings: no other program is needed. Returns the absolute path, empty on failure.
inline QString encodeTestVideo(const QString& folder, const QString& fileName, double seconds)
{
    const QString path = QDir(folder).absoluteFilePath(fileName);
    mpv_handle* mpv = mpv_create();
    if (!mpv)
        return {};
    const QByteArray out = QFile::encodeName(path);
    const struct {
        const char* name;
        const char* value;
    } options[] = { { "config", "no" }, { "load-scripts", "no" }, { "ytdl", "no" }, { "terminal", "no" },
        { "o", out.constData() }, { "ovc", "libx264" }, { "ovcopts", "g=250,preset=ultrafast,bf=2" } };
    bool ok = true;
    for (const auto& option : options)
        ok = ok && mpv_set_option_string(mpv, option.name, option.value) >= 0;
    ok = ok && mpv_initialize(mpv) >= 0;
    const QByteArray source = "av://lavfi:testsrc=d=" + QByteArray::number(seconds) + ":s=64x48:r=25";
    const char* args[] = { "loadfile", source.constData(), nullptr };
    ok = ok && mpv_command(mpv, args) >= 0;
    while (ok) {
        const mpv_event* event = mpv_wait_event(mpv, 30);
        if (event->event_id == MPV_EVENT_NONE) {
            ok = false; // timed out
        } else if (event->event_id == MPV_EVENT_END_FILE) {
            ok = static_cast<const mpv_event_end_file*>(event->data)->reason == MPV_END_FILE_REASON_EOF;
            break;
        }
    }
    mpv_terminate_destroy(mpv); // finishes the file
    return ok && QFile::exists(path) ? path : QString();
}

} // namespace lumaro::test
