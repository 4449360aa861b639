/*
 * Converts between timeline points and seconds, and finds what a point touches, using only the
 * zoom, duration and height this value holds. barRect places a segment's display times in a lane,
 * and hitRect widens narrow bars so they can be pointed at. hit picks the topmost bar under a
 * point and chooses a mode from its edge zones, segmentIDs gathers the bars under a marquee, and
 * timing turns a drag's horizontal travel into new times based on the values captured at the
 * press.
 */
#include "captions/CaptionTimelineInteractionEngine.h"

#include <algorithm>
#include <cmath>

namespace lumaro {

int CaptionTimelineInteractionEngine::laneCount() const
{
    // Heights below the minimum count as the minimum. The room left after the first bar and the
    // label strip decides the extra lanes: at 222 it is 113, and floor(113 / 34) + 1 = 4, so the
    // floor of 5 applies; at 300 it is 191, which gives 6.
    const double h = std::max(m_height, minimumHeight);
    const double room = std::max(h - laneTop - barHeight - labelSpace, 0.0);
    return std::max(minimumLaneCount, int(std::floor(room / lanePitch)) + 1);
}

double CaptionTimelineInteractionEngine::time(double x) const
{
    // Also catches NaN; a zero or negative zoom would otherwise divide by zero or flip the axis.
    if (!(m_pointsPerSecond > 0))
        return 0;
    return (x - leftInset) / m_pointsPerSecond;
}

double CaptionTimelineInteractionEngine::clampedTime(double x) const
{
    const double t = time(x);
    return std::max(std::min(t, m_duration), 0.0);
}

std::pair<double, double> CaptionTimelineInteractionEngine::displayTimes(const CaptionDraftSegment& segment)
{
    const double start = segment.startTime.value_or(0);
    const double end = segment.endTime.value_or(start + untimedDisplayLength);
    return { start, end };
}

QRectF CaptionTimelineInteractionEngine::barRect(const CaptionDraftSegment& segment) const
{
    const auto [start, end] = displayTimes(segment);
    // Segment numbers start at 1 and wrap across the lanes: index 7 with 5 lanes lands in lane 1,
    // at top 34 + 58 = 92. The width is never less than the minimum length in points, which is
    // 37.2 at zoom 62.
    const qint64 lane = std::max<qint64>(segment.index - 1, 0) % laneCount();
    return QRectF(x(start), double(lane) * lanePitch + laneTop,
        std::max(end - start, minimumLength) * m_pointsPerSecond, barHeight);
}

QRectF CaptionTimelineInteractionEngine::hitRect(const CaptionDraftSegment& segment) const
{
    QRectF r = barRect(segment);
    if (r.width() < minimumHitWidth) {
        // Grows evenly on both sides: a 12-point bar gains 8 points left and right to reach 28.
        const double grow = (minimumHitWidth - r.width()) / 2;
        r.adjust(-grow, 0, grow, 0);
    }
    return r;
}

double CaptionTimelineInteractionEngine::resizeZoneWidth(const QRectF& hitRect)
{
    // 28% of the hit width, held between 6 and 24 points: a 37.2-point bar gets 10.4 and a
    // 100-point bar gets 24. Hit widths are at least 28, so the two edge zones never overlap.
    return std::min(std::max(0.28 * hitRect.width(), 6.0), 24.0);
}

std::optional<CaptionTimelineInteractionHit> CaptionTimelineInteractionEngine::hit(
    const QList<CaptionDraftSegment>& segments, QPointF point) const
{
    // Runs from last to first, so a later segment wins where bars overlap.
    for (qsizetype i = segments.size() - 1; i >= 0; --i) {
        const CaptionDraftSegment& s = segments[i];
        const QRectF r = hitRect(s);
        // Closed on every edge, as a point on the outline still touches the bar.
        if (point.x() < r.left() || point.x() > r.right() || point.y() < r.top() || point.y() > r.bottom())
            continue;
        const double zone = resizeZoneWidth(r);
        CaptionTimelineInteractionMode mode = CaptionTimelineInteractionMode::move;
        // The left zone is tested first; the returned times are display times, so an untimed
        // segment reports 0 to 3.
        if (point.x() <= r.left() + zone)
            mode = CaptionTimelineInteractionMode::resizeStart;
        else if (point.x() >= r.right() - zone)
            mode = CaptionTimelineInteractionMode::resizeEnd;
        const auto [start, end] = displayTimes(s);
        return CaptionTimelineInteractionHit { s.id, mode, start, end };
    }
    return std::nullopt;
}

QSet<QUuid> CaptionTimelineInteractionEngine::segmentIDs(
    const QRectF& rect, const QList<CaptionDraftSegment>& segments) const
{
    QSet<QUuid> ids;
    // A click without drag makes a null or empty marquee, which selects nothing.
    if (rect.isNull() || rect.isEmpty())
        return ids;
    for (const CaptionDraftSegment& s : segments)
        if (hitRect(s).intersects(rect))
            ids.insert(s.id);
    return ids;
}

std::pair<double, double> CaptionTimelineInteractionEngine::timing(
    const CaptionTimelineActiveDrag& drag, double currentX) const
{
    const double s = drag.initialStartTime;
    const double e = drag.initialEndTime;
    const double D = m_duration;
    // The horizontal travel since the press, in seconds; a zero or invalid zoom leaves the bar
    // where it was.
    const double delta = m_pointsPerSecond > 0 ? (currentX - drag.initialMouseX) / m_pointsPerSecond : 0;
    switch (drag.mode) {
    case CaptionTimelineInteractionMode::move: {
        const double length = std::max(e - s, minimumLength);
        // The length is kept and the start is held within [0, duration - length]: for start 2, end
        // 4, duration 30 and zoom 62, a drag of 124 points gives delta 2 and 4 to 6, while delta
        // 30 stops at 28 to 30.
        const double start = std::min(std::max(s + delta, 0.0), std::max(D - length, 0.0));
        return { start, std::min(start + length, D) };
    }
    case CaptionTimelineInteractionMode::resizeStart:
        // The start stays at or above 0 and at least the minimum length before the fixed end.
        return { std::min(std::max(s + delta, 0.0), e - minimumLength), e };
    case CaptionTimelineInteractionMode::resizeEnd:
        // The end stays at least the minimum length after the start and no later than the
        // duration.
        return { s, std::min(std::max(e + delta, s + minimumLength), D) };
    }
    return { s, e };
}

} // namespace lumaro
