#pragma once

#include "captions/CaptionEditorSelectionRules.h"
#include "captions/CaptionTimelineInteractionEngine.h"

#include <QPointF>
#include <QRectF>
#include <optional>

namespace lumaro {

// Where the timeline's presses, drags and releases land in the editor.
class CaptionTimelineInteractionHost {
public:
    virtual ~CaptionTimelineInteractionHost() = default;
    virtual CaptionEditorSelectionSync selectSegment(const QUuid& id, Qt::KeyboardModifiers modifiers) = 0;
    virtual CaptionEditorSelectionSync activateSegmentWithinExistingSelection(const QUuid& id) = 0;
    virtual CaptionEditorSelectionSync selectMarquee(const QSet<QUuid>& ids) = 0;
    virtual void updateTiming(const QUuid& id, double startTime, double endTime) = 0;
    // The whole draft during a group move.
    virtual void setTimelineSegments(const QList<CaptionDraftSegment>& segments) = 0;
    virtual void seek(double seconds) = 0;
    // A bar press is about to change the draft; the press has set the selection already.
    virtual void segmentDragStarted() = 0;
    // The press is over, with or without movement.
    virtual void segmentInteractionEnded() = 0;
};

// One press-drag-release on the timeline: bar moves and resizes, group moves, the marquee and seeks
// on empty space. Drives its host and keeps its own copy of the draft so a view can redraw at once.
class CaptionTimelineInteraction {
public:
    enum class Cursor { arrow, closedHand, resizeHorizontal };

    // The view's copy of the editor's state; the view refreshes it on every update.
    QList<CaptionDraftSegment> segments;
    std::optional<QUuid> selectedSegmentID;
    QSet<QUuid> selectedSegmentIDs;
    double pointsPerSecond = CaptionTimelineInteractionEngine::basePointsPerSecond;
    double timelineDuration = 30;
    double timelineHeight = CaptionTimelineInteractionEngine::minimumHeight;
    CaptionTimelineInteractionHost* host = nullptr;

    // Interaction state.
    std::optional<CaptionTimelineActiveDrag> activeDrag;
    std::optional<CaptionTimelineActiveGroupDrag> activeGroupDrag;
    std::optional<QPointF> marqueeSelectionOrigin;
    std::optional<QRectF> marqueeSelectionRect;
    std::optional<double> pendingSeekTime;
    std::optional<QUuid> pendingSingleSelectionID;
    bool didMoveDuringInteraction = false;
    Cursor cursor = Cursor::arrow;

    CaptionTimelineInteractionEngine engine() const;

    void beginInteraction(QPointF point, Qt::KeyboardModifiers modifiers);
    void continueInteraction(QPointF point);
    void endInteraction();
    void clearInteractionState();
    void updateLocalSegment(const QUuid& id, double startTime, double endTime);

private:
    void apply(const CaptionEditorSelectionSync& sync);
};

} // namespace lumaro
