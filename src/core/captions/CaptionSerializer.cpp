#include "captions/CaptionSerializer.h"

#include "captions/CaptionDraftValidator.h"
#include "captions/CaptionTimeText.h"
#include "support/LumaroError.h"
#include "support/Text.h"

#include <cmath>

namespace lumaro::CaptionSerializer {

QString serializeLRC(const QList<CaptionDraftSegment>& segments, bool allowsOverlaps)
{
    using Kind = CaptionDraftValidationIssue::Kind;
    const auto issues = CaptionDraftValidator::issues(segments, allowsOverlaps);
    for (const auto& issue : issues) {
        if (issue.kind == Kind::emptyDraft || issue.kind == Kind::emptyText)
            throw LumaroError(LumaroError::Kind::emptyCaptionFile);
    }
    if (!issues.isEmpty())
        throw LumaroError(LumaroError::Kind::invalidCaptionTimestamps);

    QString out;
    for (qsizetype i = 0; i < segments.size(); ++i) {
        const CaptionDraftSegment& segment = segments[i];
        if (!segment.startTime)
            throw LumaroError(LumaroError::Kind::invalidCaptionTimestamps);
        out += u'[' + captiontime::minutesText(captiontime::hundredths(*segment.startTime)) + u"] "
            + collapseWhitespace(trimmed(segment.text)) + u'\n';
        if (!segment.endTime)
            continue;
        const double end = *segment.endTime;
        const auto& nextStart = i + 1 < segments.size() ? segments[i + 1].startTime : std::nullopt;
        // The next line ends this one when it starts at the end (or, with overlaps, before it).
        const bool endedByNext
            = nextStart && (std::abs(*nextStart - end) < 0.005 || (allowsOverlaps && *nextStart < end));
        if (!endedByNext)
            out += u'[' + captiontime::minutesText(captiontime::hundredths(end)) + u"]\n";
    }
    return out;
}

} // namespace lumaro::CaptionSerializer
