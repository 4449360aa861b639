/*
 * Decides whether mpv can open a file as media by loading it into a short-lived, paused handle
 * with null audio and video outputs. canPlayMediaFile starts a loadfile, then polls the handle's
 * event queue in short slices until the file loads, ends, the deadline passes or the cancel flag
 * is set. Only a loaded file goes on to hasPlayableTrack, which looks for an audio or video entry
 * in the track list.
 */
#include "media/MpvMediaProbe.h"

#include "media/MpvLibrary.h"
#include "media/MpvHandle.h"
#include "media/MpvNames.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <mpv/client.h>

#include <algorithm>

namespace lumaro {

namespace {

// Reads the track count, then each track's type by index; a failed count read counts as no
// playable track.
bool hasPlayableTrack(mpv_handle* mpv)
{
    int64_t count = 0;
    if (mpv_get_property(mpv, mpvName::trackListCount, MPV_FORMAT_INT64, &count) < 0)
        return false;
    for (int64_t i = 0; i < count; ++i) {
        const QByteArray name = mpvName::trackListPrefix + QByteArray::number(qlonglong(i)) + mpvName::typeSuffix;
        char* type = mpv_get_property_string(mpv, name.constData());
        // The string is copied before mpv_free releases it.
        const QByteArray kind = type ? QByteArray(type) : QByteArray();
        if (type)
            mpv_free(type);
        if (kind == "audio" || kind == "video")
            return true;
    }
    return false;
}

} // namespace

bool canPlayMediaFile(const QString& path, int timeoutMs, const std::atomic<bool>* cancel)
{
    const auto cancelled = [cancel] { return cancel && cancel->load(); };
    if (!QFileInfo(path).isFile())
        return false;
    if (!loadMpvLibrary())
        return true;
    const MpvHandle handle(
        { { mpvName::vo, "null" }, { mpvName::ao, "null" }, { mpvName::pause, "yes" } }, {});
    mpv_handle* mpv = handle.get();
    if (!mpv)
        return true;
    const QByteArray file = QFile::encodeName(QFileInfo(path).absoluteFilePath());
    // An argument array, never a command string: the path is taken as it is.
    const char* args[] = { mpvName::loadfile, file.constData(), "replace", nullptr };
    if (cancelled() || mpv_command(mpv, args) < 0)
        return false;
    const QDeadlineTimer deadline(timeoutMs);
    // Short waits, so that a cancel (a quit, a newer import) is seen at once.
    constexpr qint64 sliceMs = 50;
    for (;;) {
        if (cancelled() || deadline.hasExpired())
            return false;
        // Each wait is the time left, held to 1…50 ms and turned into seconds: 30 ms left waits
        // 0.03 s, 900 ms left waits 0.05 s.
        const double wait = double(std::clamp<qint64>(deadline.remainingTime(), 1, sliceMs)) / 1000.0;
        const mpv_event* event = mpv_wait_event(mpv, wait);
        // An empty wait (a timed-out slice) falls through and loops. A cancel that arrives during
        // the load still gives false.
        if (event->event_id == MPV_EVENT_FILE_LOADED)
            return !cancelled() && hasPlayableTrack(mpv);
        // The file ended or the handle shut down before loading: mpv could not open it.
        if (event->event_id == MPV_EVENT_END_FILE || event->event_id == MPV_EVENT_SHUTDOWN)
            return false;
    }
}

} // namespace lumaro
