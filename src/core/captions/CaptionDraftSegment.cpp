#include "captions/CaptionDraftSegment.h"

#include "captions/CaptionTimeText.h"
#include "support/Text.h"

namespace lumaro {

QString CaptionDraftSegment::trimmedText() const
{
    return trimmed(text);
}

CaptionDraftValidationState CaptionDraftSegment::validationState() const
{
    if (trimmedText().isEmpty())
        return CaptionDraftValidationState::emptyText;
    if (!startTime)
        return CaptionDraftValidationState::missingStartTime;
    // A time that is not finite, or too large for hundredths, could never be written as LRC.
    if (!captiontime::isWritableTime(*startTime) || (endTime && !captiontime::isWritableTime(*endTime)))
        return CaptionDraftValidationState::invalidRange;
    if (endTime && !(*startTime < *endTime))
        return CaptionDraftValidationState::invalidRange;
    return CaptionDraftValidationState::valid;
}

} // namespace lumaro
