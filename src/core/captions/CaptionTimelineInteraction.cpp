/*
 * Runs mouse interaction on the caption timeline. beginInteraction hit-tests a press and starts a
 * marquee with a pending seek, a single-bar drag or a group move. continueInteraction reshapes the
 * local segments as the pointer moves, and endInteraction commits a marquee, a seek or a deferred
 * single selection before clearing the state. With a host, selection and timing changes go through
 * it and its returned sync is applied; without one, the selection rules run locally. The expected
 * order is begin, any number of continues, then end.
 */
#include "captions/CaptionTimelineInteraction.h"

#include "captions/CaptionEditorDraftRules.h"

#include <algorithm>
#include <cmath>

namespace lumaro {

CaptionTimelineInteractionEngine CaptionTimelineInteraction::engine() const
{
    // The height is raised to the engine's minimum.
    return CaptionTimelineInteractionEngine(
        pointsPerSecond, timelineDuration, std::max(timelineHeight, CaptionTimelineInteractionEngine::minimumHeight));
}

void CaptionTimelineInteraction::apply(const CaptionEditorSelectionSync& sync)
{
    // Only the primary caption and the set are kept; the sync's anchor is not stored here.
    selectedSegmentID = sync.selectedSegmentID;
    selectedSegmentIDs = sync.selectedSegmentIDs;
}

void CaptionTimelineInteraction::clearInteractionState()
{
    activeDrag.reset();
    activeGroupDrag.reset();
    marqueeSelectionOrigin.reset();
    marqueeSelectionRect.reset();
    pendingSeekTime.reset();
    pendingSingleSelectionID.reset();
    didMoveDuringInteraction = false;
}

void CaptionTimelineInteraction::beginInteraction(QPointF point, Qt::KeyboardModifiers modifiers)
{
    clearInteractionState();
    const CaptionTimelineInteractionEngine e = engine();
    const auto hit = e.hit(segments, point);
    // A press on empty space starts both a marquee and a seek. Dragging past the threshold cancels
    // the seek.
    if (!hit) {
        marqueeSelectionOrigin = point;
        pendingSeekTime = e.clampedTime(point.x());
        return;
    }
    // A plain press on the body of a bar inside a group of two or more keeps the group, so it can
    // be dragged together. A release without movement narrows the selection to that bar in
    // endInteraction.
    const bool plainMiddlePressInGroup = !modifiers.testFlag(Qt::ShiftModifier)
        && !modifiers.testFlag(Qt::ControlModifier) && hit->mode == CaptionTimelineInteractionMode::move
        && selectedSegmentIDs.size() >= 2 && selectedSegmentIDs.contains(hit->segmentID);
    if (!plainMiddlePressInGroup) {
        if (host) {
            apply(host->selectSegment(hit->segmentID, modifiers));
        } else {
            apply(CaptionEditorSelectionRules::clickSelection(
                hit->segmentID, modifiers, selectedSegmentID, selectedSegmentIDs, segments));
        }
    } else {
        if (host) {
            apply(host->activateSegmentWithinExistingSelection(hit->segmentID));
        } else {
            selectedSegmentID = hit->segmentID;
        }
        pendingSingleSelectionID = hit->segmentID;
    }

    // This test runs after the selection update, so a modifier click that removes the bar from the
    // set falls back to a single-bar drag.
    if (hit->mode == CaptionTimelineInteractionMode::move && selectedSegmentIDs.size() >= 2
        && selectedSegmentIDs.contains(hit->segmentID)) {
        // The segments captured at the press let each move apply the whole offset from the press
        // point, instead of adding to earlier moves.
        activeGroupDrag = CaptionTimelineActiveGroupDrag { selectedSegmentIDs, point.x(), segments };
    } else {
        activeDrag = CaptionTimelineActiveDrag { hit->segmentID, hit->mode, point.x(), hit->displayStartTime,
            hit->displayEndTime };
    }
    if (host)
        host->segmentDragStarted();
    cursor = hit->mode == CaptionTimelineInteractionMode::move ? Cursor::closedHand : Cursor::resizeHorizontal;
}

void CaptionTimelineInteraction::continueInteraction(QPointF point)
{
    if (marqueeSelectionOrigin) {
        const QPointF origin = *marqueeSelectionOrigin;
        if (std::hypot(point.x() - origin.x(), point.y() - origin.y())
            < CaptionTimelineInteractionEngine::marqueeStartDistance)
            return;
        marqueeSelectionRect = QRectF(std::min(origin.x(), point.x()), std::min(origin.y(), point.y()),
            std::abs(point.x() - origin.x()), std::abs(point.y() - origin.y()));
        pendingSeekTime.reset();
        return;
    }
    if (activeGroupDrag) {
        didMoveDuringInteraction = true;
        // The offset is in seconds: 50 points at 100 points per second moves the group by 0.5 s. A
        // zero scale moves nothing.
        const double delta = pointsPerSecond > 0 ? (point.x() - activeGroupDrag->initialMouseX) / pointsPerSecond : 0;
        segments = CaptionTimelineGroupMoveRules::moveSelectedSegments(
            activeGroupDrag->initialSegments, activeGroupDrag->selectedIDs, delta, timelineDuration);
        if (host)
            host->setTimelineSegments(segments);
        return;
    }
    if (activeDrag) {
        // The engine derives the new times from the drag's starting state and the current x. The
        // local copy and the host are both updated.
        const auto [start, end] = engine().timing(*activeDrag, point.x());
        didMoveDuringInteraction = true;
        updateLocalSegment(activeDrag->segmentID, start, end);
        selectedSegmentID = activeDrag->segmentID;
        if (host)
            host->updateTiming(activeDrag->segmentID, start, end);
    }
}

void CaptionTimelineInteraction::endInteraction()
{
    // Exactly one outcome applies, in this order: a drawn marquee, then a seek, then a deferred
    // single selection.
    if (marqueeSelectionRect) {
        const QSet<QUuid> ids = engine().segmentIDs(*marqueeSelectionRect, segments);
        apply(host ? host->selectMarquee(ids) : CaptionEditorSelectionRules::marqueeSelection(ids, segments));
    } else if (pendingSeekTime) {
        if (host)
            host->seek(*pendingSeekTime);
    } else if (pendingSingleSelectionID && !didMoveDuringInteraction) {
        const QUuid id = *pendingSingleSelectionID;
        apply(host ? host->selectSegment(id, Qt::NoModifier) : CaptionEditorSelectionSync { id, id, { id } });
    }
    // This is read before the state is cleared, because clearing resets both drags.
    const bool wasBarPress = activeDrag || activeGroupDrag;
    clearInteractionState();
    cursor = Cursor::arrow;
    if (host && wasBarPress)
        host->segmentInteractionEnded();
}

void CaptionTimelineInteraction::updateLocalSegment(const QUuid& id, double startTime, double endTime)
{
    segments = CaptionEditorDraftRules::applyingTimelineTiming(segments, id, startTime, endTime);
}

} // namespace lumaro
