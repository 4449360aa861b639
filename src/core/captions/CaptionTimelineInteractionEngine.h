#pragma once

#include "captions/CaptionDraftSegment.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QUuid>
#include <optional>
#include <utility>

namespace lumaro {

enum class CaptionTimelineInteractionMode { move, resizeStart, resizeEnd };

struct CaptionTimelineInteractionHit {
    QUuid segmentID;
    CaptionTimelineInteractionMode mode = CaptionTimelineInteractionMode::move;
    double displayStartTime = 0;
    double displayEndTime = 0;
    bool operator==(const CaptionTimelineInteractionHit&) const = default;
};

// A drag of one bar, computed from the values at the press.
struct CaptionTimelineActiveDrag {
    QUuid segmentID;
    CaptionTimelineInteractionMode mode = CaptionTimelineInteractionMode::move;
    double initialMouseX = 0;
    double initialStartTime = 0;
    double initialEndTime = 0;
    bool operator==(const CaptionTimelineActiveDrag&) const = default;
};

// A move of a multi-selection, computed from the draft at the press.
struct CaptionTimelineActiveGroupDrag {
    QSet<QUuid> selectedIDs;
    double initialMouseX = 0;
    QList<CaptionDraftSegment> initialSegments;
    bool operator==(const CaptionTimelineActiveGroupDrag&) const = default;
};

// The timeline's geometry: time runs left to right from x = 16, bars sit in lanes that follow their
// numbers. A value built afresh from the zoom, the duration and the height.
class CaptionTimelineInteractionEngine {
public:
    static constexpr double leftInset = 16;
    static constexpr double laneTop = 58;
    static constexpr double lanePitch = 34;
    static constexpr double barHeight = 28;
    static constexpr double labelSpace = 23;
    static constexpr double minimumHeight = 222;
    static constexpr int minimumLaneCount = 5;
    static constexpr double minimumHitWidth = 28;
    static constexpr double marqueeStartDistance = 3;
    static constexpr double untimedDisplayLength = 3;
    static constexpr double minimumLength = 0.6;
    static constexpr double basePointsPerSecond = 62;

    CaptionTimelineInteractionEngine(double pointsPerSecond, double timelineDuration, double timelineHeight)
        : m_pointsPerSecond(pointsPerSecond)
        , m_duration(timelineDuration)
        , m_height(timelineHeight)
    {
    }

    double pointsPerSecond() const { return m_pointsPerSecond; }
    double timelineDuration() const { return m_duration; }

    int laneCount() const;
    double x(double seconds) const { return seconds * m_pointsPerSecond + leftInset; }
    // Unclamped.
    double time(double x) const;
    // Clamped to [0, duration], for seeks and drops.
    double clampedTime(double x) const;

    static std::pair<double, double> displayTimes(const CaptionDraftSegment& segment);
    QRectF barRect(const CaptionDraftSegment& segment) const;
    QRectF hitRect(const CaptionDraftSegment& segment) const;
    static double resizeZoneWidth(const QRectF& hitRect);
    std::optional<CaptionTimelineInteractionHit> hit(const QList<CaptionDraftSegment>& segments, QPointF point) const;
    QSet<QUuid> segmentIDs(const QRectF& rect, const QList<CaptionDraftSegment>& segments) const;
    std::pair<double, double> timing(const CaptionTimelineActiveDrag& drag, double currentX) const;

private:
    double m_pointsPerSecond;
    double m_duration;
    double m_height;
};

} // namespace lumaro
