#include "media/MpvMediaProbe.h"

#include "media/MpvLibrary.h"
#include "media/MpvSafeSettings.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <clocale>
#include <mpv/client.h>

namespace lumaro {

namespace {

bool hasPlayableTrack(mpv_handle* mpv)
{
    int64_t count = 0;
    if (mpv_get_property(mpv, "track-list/count", MPV_FORMAT_INT64, &count) < 0)
        return false;
    for (int64_t i = 0; i < count; ++i) {
        const QByteArray name = "track-list/" + QByteArray::number(qlonglong(i)) + "/type";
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
    std::setlocale(LC_NUMERIC, "C");
    mpv_handle* mpv = mpv_create();
    if (!mpv)
        return true;
    const bool usable = applySafeMpvSettings(mpv) && mpv_set_option_string(mpv, "vo", "null") >= 0
        && mpv_set_option_string(mpv, "ao", "null") >= 0 && mpv_set_option_string(mpv, "pause", "yes") >= 0
        && mpv_initialize(mpv) >= 0;
    if (!usable) {
        mpv_terminate_destroy(mpv);
        return true;
    }
    const QByteArray file = QFile::encodeName(QFileInfo(path).absoluteFilePath());
    // An argument array, never a command string: the path is taken as it is.
    const char* args[] = { "loadfile", file.constData(), "replace", nullptr };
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
    mpv_terminate_destroy(mpv);
    return playable;
}

} // namespace lumaro
