#pragma once

#include "model/ClipEntry.h"

#include <QUuid>

namespace lumaro::test {

// A clip of the media from `start` to `end` seconds, with nothing else on it.
inline ClipEntry timedClip(double start, double end, const QUuid& id = QUuid::createUuid())
{
    ClipEntry clip;
    clip.id = id;
    clip.startTime = start;
    clip.endTime = end;
    return clip;
}

} // namespace lumaro::test
