#pragma once

#include "captions/CaptionDraftSegment.h"

#include <QList>
#include <QSet>
#include <QUuid>

namespace lumaro {

namespace CaptionDraftValidator {

// Everything wrong with the draft, in segment order, then the overlaps; empty when the draft can be saved.
// The segments in `freelyTimed` (by id) are checked on their own only: they may start with or before
// another segment and overlap it.
QList<CaptionDraftValidationIssue> issues(
    const QList<CaptionDraftSegment>& segments, bool allowsOverlaps, const QSet<QUuid>& freelyTimed = {});

} // namespace CaptionDraftValidator

} // namespace lumaro
