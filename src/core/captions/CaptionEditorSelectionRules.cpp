/*
 * Groups stateless rules for the caption editor. Clicks, marquee hits, keyboard extension and
 * select-all become a primary segment, an anchor and a selected set. A group of selected timed
 * captions moves along the timeline, and playback picks where to jump for the selected caption.
 * Selections are resolved by list position, and most multi-item results are a contiguous run built
 * by rangeSelection between an anchor and an endpoint, so gaps get filled. Each function returns a
 * new value for the caller to store.
 */
#include "captions/CaptionEditorSelectionRules.h"

#include "captions/CaptionEditorDraftRules.h"

#include <QHash>
#include <algorithm>
#include <cmath>
#include <limits>

namespace lumaro {

namespace {

QHash<QUuid, qsizetype> positions(const QList<CaptionDraftSegment>& segments)
{
    QHash<QUuid, qsizetype> map;
    map.reserve(segments.size());
    // Walked backwards so that the first segment with an id wins.
    for (qsizetype i = segments.size() - 1; i >= 0; --i)
        map.insert(segments[i].id, i);
    return map;
}

std::optional<QUuid> firstOf(const QList<QUuid>& ids)
{
    return ids.isEmpty() ? std::nullopt : std::optional<QUuid>(ids.first());
}

std::optional<QUuid> lastOf(const QList<QUuid>& ids)
{
    return ids.isEmpty() ? std::nullopt : std::optional<QUuid>(ids.last());
}

} // namespace

namespace CaptionEditorSelectionRules {

// Orders ids by position in segments. Ids not in the list sort last, in the set's iteration order.
QList<QUuid> sortedIDs(const QSet<QUuid>& ids, const QList<CaptionDraftSegment>& segments)
{
    const auto pos = positions(segments);
    QList<QUuid> list(ids.begin(), ids.end());
    const auto key = [&](const QUuid& id) { return pos.value(id, std::numeric_limits<qsizetype>::max()); };
    std::stable_sort(list.begin(), list.end(), [&](const QUuid& a, const QUuid& b) { return key(a) < key(b); });
    return list;
}

// Keeps only ids present in the list. The result is a set, so no order is implied.
QSet<QUuid> validSelection(const QSet<QUuid>& ids, const QList<CaptionDraftSegment>& segments)
{
    QSet<QUuid> valid;
    for (const CaptionDraftSegment& s : segments)
        if (ids.contains(s.id))
            valid.insert(s.id);
    return valid;
}

CaptionEditorSelectionSync clickSelection(const QUuid& s, Qt::KeyboardModifiers modifiers,
    const std::optional<QUuid>& sel, const QSet<QUuid>& ids, const QList<CaptionDraftSegment>& segments)
{
    using CaptionEditorDraftRules::rangeSelection;
    // Results are primary, anchor and selected set. Shift-click selects the range from the anchor
    // to the clicked segment. The anchor is the current primary, else the first selected by
    // position, else the clicked segment itself.
    if (modifiers.testFlag(Qt::ShiftModifier)) {
        QUuid anchor = s;
        if (sel)
            anchor = *sel;
        else if (!ids.isEmpty())
            anchor = sortedIDs(ids, segments).first();
        return { s, anchor, rangeSelection(anchor, s, segments) };
    }
    // A plain click selects only the clicked segment and makes it the anchor too.
    if (!modifiers.testFlag(Qt::ControlModifier))
        return { s, s, { s } };

    // For Ctrl the anchor prefers the first selected segment over the primary.
    QUuid candidate = s;
    if (!ids.isEmpty())
        candidate = sortedIDs(ids, segments).first();
    else if (sel)
        candidate = *sel;
    // Ctrl-click on an unselected segment selects the whole range from that anchor to it, not just
    // the one segment.
    if (!ids.contains(s))
        return { s, candidate, rangeSelection(candidate, s, segments) };

    QSet<QUuid> rest = ids;
    rest.remove(s);
    const QList<QUuid> restSorted = sortedIDs(rest, segments);
    // Deselecting the primary moves primary to the last remaining selected segment; otherwise the
    // primary stays. Example: A B C D with B–D selected and D primary. Ctrl-click on D gives
    // primary C, anchor B and set {B, C}.
    const std::optional<QUuid> newPrimary = (sel && *sel == s) ? lastOf(restSorted) : sel;
    if (rest.isEmpty())
        return {};
    // Without a primary, the remaining ids are kept as they are, gaps included.
    if (!newPrimary)
        return { std::nullopt, candidate, rest };
    return { newPrimary, candidate, rangeSelection(restSorted.first(), *newPrimary, segments) };
}

CaptionEditorSelectionSync marqueeSelection(const QSet<QUuid>& hitIDs, const QList<CaptionDraftSegment>& segments)
{
    const QList<QUuid> order = sortedIDs(hitIDs, segments);
    if (order.isEmpty())
        return {};
    // Hits are filled out to the range between the first and last hit by position, with the last
    // as primary and the first as anchor.
    return { order.last(), order.first(),
        CaptionEditorDraftRules::rangeSelection(order.first(), order.last(), segments) };
}

CaptionEditorSelectionSync extendSelection(const QUuid& segmentID, const std::optional<QUuid>& anchorID,
    const std::optional<QUuid>& selectedSegmentID, const QList<CaptionDraftSegment>& segments)
{
    bool hasTarget = false, hasAnchor = false, hasPrimary = false;
    for (const CaptionDraftSegment& s : segments) {
        hasTarget = hasTarget || s.id == segmentID;
        hasAnchor = hasAnchor || (anchorID && s.id == *anchorID);
        hasPrimary = hasPrimary || (selectedSegmentID && s.id == *selectedSegmentID);
    }
    // A target not in the list gives an empty selection.
    if (!hasTarget)
        return {};
    // The anchor is the given anchor if still present, else the primary, else the target itself.
    const QUuid anchor = hasAnchor ? *anchorID : hasPrimary ? *selectedSegmentID : segmentID;
    return { segmentID, anchor, CaptionEditorDraftRules::rangeSelection(anchor, segmentID, segments) };
}

CaptionEditorSelectionSync selectAll(const std::optional<QUuid>& currentID, const std::optional<QUuid>& anchorID,
    const QList<CaptionDraftSegment>& segments)
{
    if (segments.isEmpty())
        return {};
    CaptionEditorSelectionSync result;
    result.selectedSegmentIDs.reserve(segments.size());
    for (const CaptionDraftSegment& s : segments) {
        result.selectedSegmentIDs.insert(s.id);
        if (currentID && s.id == *currentID)
            result.selectedSegmentID = s.id;
        if (anchorID && s.id == *anchorID)
            result.selectionAnchorSegmentID = s.id;
    }
    // A current primary or anchor still in the list is kept. Otherwise the first segment takes its
    // place.
    if (!result.selectedSegmentID)
        result.selectedSegmentID = segments.first().id;
    if (!result.selectionAnchorSegmentID)
        result.selectionAnchorSegmentID = segments.first().id;
    return result;
}

std::optional<QUuid> selectionEndpoint(
    const QSet<QUuid>& ids, const QUuid& anchorID, const QList<CaptionDraftSegment>& segments)
{
    const auto pos = positions(segments);
    const auto anchorPos = pos.constFind(anchorID);
    if (anchorPos == pos.constEnd())
        return lastOf(sortedIDs(ids, segments));
    const QSet<QUuid> valid = validSelection(ids, segments);
    std::optional<QUuid> best;
    qsizetype bestDistance = -1, bestPosition = -1;
    for (const QUuid& id : valid) {
        const qsizetype p = pos.value(id);
        const qsizetype distance = std::abs(p - *anchorPos);
        // Picks the selected segment farthest from the anchor, and a tie goes to the later
        // position. With the anchor at 3 and selections at 1 and 5, 5 wins. No selected segment in
        // the list gives none.
        if (distance > bestDistance || (distance == bestDistance && p > bestPosition)) {
            best = id;
            bestDistance = distance;
            bestPosition = p;
        }
    }
    return best;
}

CaptionEditorSelectionSync sync(const QSet<QUuid>& oldSelection, const QSet<QUuid>& newSelection,
    const std::optional<QUuid>& currentSelectedID, const std::optional<QUuid>& currentAnchorID,
    const QList<CaptionDraftSegment>& segments)
{
    // A single selected id becomes primary and anchor as it is.
    if (newSelection.size() == 1) {
        const QUuid x = *newSelection.begin();
        return { x, x, { x } };
    }
    if (newSelection.isEmpty())
        return {};
    // The anchor falls back from the current anchor to the current primary, then the first of the
    // old selection, then the first of the new one.
    std::optional<QUuid> anchor = currentAnchorID;
    if (!anchor)
        anchor = currentSelectedID;
    if (!anchor)
        anchor = firstOf(sortedIDs(oldSelection, segments));
    if (!anchor)
        anchor = firstOf(sortedIDs(newSelection, segments));
    if (!anchor) {
        const QSet<QUuid> set = validSelection(newSelection, segments);
        return { lastOf(sortedIDs(set, segments)), std::nullopt, set };
    }
    const auto endpoint = selectionEndpoint(newSelection, *anchor, segments);
    // The set becomes the run from the anchor to the farthest selected segment, so gaps in
    // newSelection are filled.
    const QSet<QUuid> set = endpoint ? CaptionEditorDraftRules::rangeSelection(*anchor, *endpoint, segments)
                                     : validSelection(newSelection, segments);
    return { endpoint, anchor, set };
}

} // namespace CaptionEditorSelectionRules

namespace CaptionTimelineGroupMoveRules {

QList<MovableRange> movableSelectedRanges(const QList<CaptionDraftSegment>& segments, const QSet<QUuid>& selectedIDs)
{
    QList<MovableRange> ranges;
    for (const CaptionDraftSegment& s : segments)
        if (selectedIDs.contains(s.id) && s.startTime && s.endTime && *s.startTime < *s.endTime)
            ranges.append({ *s.startTime, *s.endTime });
    return ranges;
}

double clampedDelta(double requestedDelta, const QList<MovableRange>& movableRanges, double timelineDuration)
{
    if (movableRanges.isEmpty() || !std::isfinite(requestedDelta))
        return 0;
    double minStart = movableRanges.first().startTime;
    double maxEnd = movableRanges.first().endTime;
    for (const MovableRange& r : movableRanges) {
        minStart = std::min(minStart, r.startTime);
        maxEnd = std::max(maxEnd, r.endTime);
    }
    // The allowed delta runs from -minStart, where the earliest start reaches 0, to room, where
    // the latest end reaches the duration. Example: ranges spanning 2.0–8.0 on a 10 s timeline
    // allow -2.0 to 2.0, so a request of 5.0 gives 2.0.
    const double room = std::max(0.0, timelineDuration - maxEnd);
    // When the earliest start already lies below 0 by more than room, no delta fits and 0 is
    // returned.
    if (-minStart > room)
        return 0;
    return std::min(std::max(requestedDelta, -minStart), room);
}

QList<CaptionDraftSegment> moveSelectedSegments(const QList<CaptionDraftSegment>& segments,
    const QSet<QUuid>& selectedIDs, double requestedDelta, double timelineDuration)
{
    const QList<MovableRange> ranges = movableSelectedRanges(segments, selectedIDs);
    // Nothing movable returns the list as given, unsorted and not renumbered. A zero delta still
    // sorts and renumbers.
    if (ranges.isEmpty())
        return segments;
    const double delta = clampedDelta(requestedDelta, ranges, timelineDuration);
    if (delta == 0)
        return CaptionEditorDraftRules::sortedByPlaybackTime(segments);
    QList<CaptionDraftSegment> moved = segments;
    for (CaptionDraftSegment& s : moved) {
        // Uses the same test as movableSelectedRanges, so the moved segments are exactly those the
        // clamp considered.
        if (selectedIDs.contains(s.id) && s.startTime && s.endTime && *s.startTime < *s.endTime) {
            *s.startTime += delta;
            *s.endTime += delta;
        }
    }
    return CaptionEditorDraftRules::sortedByPlaybackTime(std::move(moved));
}

} // namespace CaptionTimelineGroupMoveRules

namespace CaptionEditorPlaybackRules {

std::optional<double> selectedStartTimeForPlayback(
    double currentTime, const std::optional<CaptionDraftSegment>& selectedSegment)
{
    // A start to jump to is returned when the selected start lies ahead of the playhead (negative
    // times count as 0), or when the playhead is at or past a valid end. Example: 2.0–5.0 gives
    // 2.0 at time 1.0 or 6.0, and none at 3.0.
    if (!selectedSegment || !selectedSegment->startTime)
        return std::nullopt;
    const double start = *selectedSegment->startTime;
    const double t = currentTime >= 0 ? currentTime : 0;
    if (start > t)
        return start;
    if (!selectedSegment->endTime)
        return std::nullopt;
    const double end = *selectedSegment->endTime;
    if (t >= end && start < end)
        return start;
    return std::nullopt;
}

} // namespace CaptionEditorPlaybackRules

} // namespace lumaro
