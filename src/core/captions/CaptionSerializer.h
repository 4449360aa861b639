#pragma once

#include "captions/CaptionDraftSegment.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

namespace lumaro {

namespace CaptionSerializer {

// The draft as LRC: one "[mm:ss.ff] text" line per segment and "[mm:ss.ff]" end markers where the next line does not
// start at the end. Throws LumaroError emptyCaptionFile or invalidCaptionTimestamps unless the whole draft is valid
// (`freelyTimed` as CaptionDraftValidator::issues takes it; such a line that reaches into the next is ended by the
// next start).
QString serializeLRC(
    const QList<CaptionDraftSegment>& segments, bool allowsOverlaps, const QSet<QUuid>& freelyTimed = {});

} // namespace CaptionSerializer

} // namespace lumaro
