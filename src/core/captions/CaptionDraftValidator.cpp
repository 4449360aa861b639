#include "captions/CaptionDraftValidator.h"

namespace lumaro::CaptionDraftValidator {

QList<CaptionDraftValidationIssue> issues(
    const QList<CaptionDraftSegment>& segments, bool allowsOverlaps, const QSet<QUuid>& freelyTimed)
{
    using Issue = CaptionDraftValidationIssue;
    if (segments.isEmpty())
        return { Issue::emptyDraft() };

    QList<Issue> found;
    std::optional<double> previousStart;
    for (const CaptionDraftSegment& segment : segments) {
        switch (segment.validationState()) {
        case CaptionDraftValidationState::emptyText:
            found.append(Issue::emptyText(segment.index));
            break;
        case CaptionDraftValidationState::missingStartTime:
            found.append(Issue::missingStartTime(segment.index));
            break;
        case CaptionDraftValidationState::invalidRange:
            found.append(Issue::invalidRange(segment.index));
            break;
        case CaptionDraftValidationState::valid:
            break;
        }
        if (segment.startTime && !freelyTimed.contains(segment.id)) {
            if (previousStart && !(*segment.startTime > *previousStart))
                found.append(Issue::nonIncreasingTimestamp(segment.index));
            previousStart = segment.startTime;
        }
    }

    if (!allowsOverlaps) {
        const CaptionDraftSegment* previous = nullptr;
        for (const CaptionDraftSegment& segment : segments) {
            if (freelyTimed.contains(segment.id))
                continue;
            if (previous && previous->endTime && segment.startTime && *previous->endTime > *segment.startTime)
                found.append(Issue::invalidRange(previous->index));
            previous = &segment;
        }
    }
    return found;
}

} // namespace lumaro::CaptionDraftValidator
