#pragma once

#include "captions/CaptionDraftSegment.h"

#include <QList>
#include <QSet>
#include <QUuid>

namespace lumaro {

namespace CaptionDraftValidator {

// Everything wrong with the draft, in segment order, then the overlaps; empty when the draft can be saved.
// The segments in `freelyTimed` (by id) keep times a file can't hold: they may start together and
// reach into what follows them. Every other segment ends by the next start and starts after the
// last such segment, so that it is written and read back as it is.
QList<CaptionDraftValidationIssue> issues(
    const QList<CaptionDraftSegment>& segments, bool allowsOverlaps, const QSet<QUuid>& freelyTimed = {});

} // namespace CaptionDraftValidator

} // namespace lumaro
