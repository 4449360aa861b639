#include "media/MpvMediaProbe.h"

#include "media/MpvLibrary.h"
#include "media/MpvHandle.h"
#include "media/MpvNames.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <mpv/client.h>

namespace lumaro {

namespace {

bool hasPlayableTrack(mpv_handle* mpv)
{
    int64_t count = 0;
    if (mpv_get_property(mpv, mpvName::trackListCount, MPV_FORMAT_INT64, &count) < 0)
        return false;
    for (int64_t i = 0; i < count; ++i) {
        const QByteArray name = mpvName::trackListPrefix + QByteArray::number(qlonglong(i)) + mpvName::typeSuffix;
        char* type = mpv_get_property_string(mpv, name.constData());
        const QByteArray kind = type ? QByteArray(type) : QByteArray();
        if (type)
            mpv_free(type);
        if (kind == "audio" || kind == "video")
            return true;
    }
    return false;
}

} // namespace

bool canPlayMediaFile(const QString& path, int timeoutMs)
{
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
    bool playable = mpv_command(mpv, args) >= 0;
    const QDeadlineTimer deadline(timeoutMs);
    while (playable) {
        const double wait = std::max<qint64>(1, deadline.remainingTime()) / 1000.0;
        const mpv_event* event = mpv_wait_event(mpv, wait);
        if (event->event_id == MPV_EVENT_FILE_LOADED) {
            playable = hasPlayableTrack(mpv);
            break;
        }
        if (event->event_id == MPV_EVENT_END_FILE || event->event_id == MPV_EVENT_SHUTDOWN) {
            playable = false;
            break;
        }
        if (deadline.hasExpired())
            break;
    }
    return playable;
}

} // namespace lumaro
