/*
 * Lists everything that stops a caption draft from being saved. Per-segment checks and start
 * ordering are reported in a first pass in segment order. Overlaps between neighbours come after,
 * in a second pass. Segments in `freelyTimed` never move the ordering anchor and never have their
 * own end checked for overlap.
 */
#include "captions/CaptionDraftValidator.h"

namespace lumaro::CaptionDraftValidator {

QList<CaptionDraftValidationIssue> issues(
    const QList<CaptionDraftSegment>& segments, bool allowsOverlaps, const QSet<QUuid>& freelyTimed)
{
    using Issue = CaptionDraftValidationIssue;
    // An empty draft reports only emptyDraft.
    if (segments.isEmpty())
        return { Issue::emptyDraft() };

    QList<Issue> found;
    std::optional<double> previousStart;
    // A segment can produce two issues: its own state, then a non-increasing start.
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
        // Every segment starts after the last one not freely timed, whose end the next start makes.
        if (segment.startTime) {
            // Strictly greater: an equal start fails. Example: A at 0, then freely timed B at 2,
            // then C at 1; C passes because the anchor is still A's 0.
            if (previousStart && !(*segment.startTime > *previousStart))
                found.append(Issue::nonIncreasingTimestamp(segment.index));
            if (!freelyTimed.contains(segment.id))
                previousStart = segment.startTime;
        }
    }

    // An end equal to the next start is allowed; the issue goes to the earlier segment, and a
    // missing end or missing next start skips the pair.
    if (!allowsOverlaps) {
        for (qsizetype i = 0; i + 1 < segments.size(); ++i) {
            if (freelyTimed.contains(segments[i].id))
                continue;
            const auto& end = segments[i].endTime;
            const auto& nextStart = segments[i + 1].startTime;
            if (end && nextStart && *end > *nextStart)
                found.append(Issue::invalidRange(segments[i].index));
        }
    }
    return found;
}

} // namespace lumaro::CaptionDraftValidator
