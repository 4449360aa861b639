#pragma once

#include "captions/CaptionDraftSegment.h"

#include <QList>

namespace lumaro {

namespace CaptionDraftValidator {

// Everything wrong with the draft, in segment order, then the overlaps; empty when the draft can be saved.
QList<CaptionDraftValidationIssue> issues(const QList<CaptionDraftSegment>& segments, bool allowsOverlaps);

} // namespace CaptionDraftValidator

} // namespace lumaro
