#pragma once

#include "captions/CaptionDraftSegment.h"

#include <QList>
#include <QSet>
#include <QUuid>
#include <Qt>
#include <optional>

namespace lumaro {

// One consistent selection: the primary caption, the anchor ranges start from, and every selected caption.
struct CaptionEditorSelectionSync {
    std::optional<QUuid> selectedSegmentID;
    std::optional<QUuid> selectionAnchorSegmentID;
    QSet<QUuid> selectedSegmentIDs;

    bool operator==(const CaptionEditorSelectionSync&) const = default;
};

// What a click, a marquee or a changed selected set does to the selection. Shift extends a range; Ctrl (the
// platform's command key) toggles a caption at the ends of the run. Shift wins over Ctrl.
namespace CaptionEditorSelectionRules {

CaptionEditorSelectionSync clickSelection(const QUuid& segmentID, Qt::KeyboardModifiers modifiers,
    const std::optional<QUuid>& selectedSegmentID, const QSet<QUuid>& selectedSegmentIDs,
    const QList<CaptionDraftSegment>& segments);
CaptionEditorSelectionSync marqueeSelection(const QSet<QUuid>& hitIDs, const QList<CaptionDraftSegment>& segments);
CaptionEditorSelectionSync sync(const QSet<QUuid>& oldSelection, const QSet<QUuid>& newSelection,
    const std::optional<QUuid>& currentSelectedID, const std::optional<QUuid>& currentAnchorID,
    const QList<CaptionDraftSegment>& segments);
// The keyboard's Shift with an arrow, Home, End, a page key or Space: the caption the keyboard moved to becomes
// primary and the selection runs from the anchor to it. Without an anchor in the draft the primary is the anchor,
// else that caption. A caption not in the draft selects nothing.
CaptionEditorSelectionSync extendSelection(const QUuid& segmentID, const std::optional<QUuid>& anchorID,
    const std::optional<QUuid>& selectedSegmentID, const QList<CaptionDraftSegment>& segments);
// Ctrl+A: every caption. The caption the keyboard is on (else the first) is primary; the anchor stays while it is
// in the draft, else it is the first caption.
CaptionEditorSelectionSync selectAll(const std::optional<QUuid>& currentID, const std::optional<QUuid>& anchorID,
    const QList<CaptionDraftSegment>& segments);
std::optional<QUuid> selectionEndpoint(
    const QSet<QUuid>& ids, const QUuid& anchorID, const QList<CaptionDraftSegment>& segments);
QSet<QUuid> validSelection(const QSet<QUuid>& ids, const QList<CaptionDraftSegment>& segments);
// By list position; ids not in the draft last.
QList<QUuid> sortedIDs(const QSet<QUuid>& ids, const QList<CaptionDraftSegment>& segments);

} // namespace CaptionEditorSelectionRules

// Moves every selected caption with a valid range by one offset, clamped to [0, duration].
namespace CaptionTimelineGroupMoveRules {

struct MovableRange {
    double startTime;
    double endTime;
    bool operator==(const MovableRange&) const = default;
};

QList<CaptionDraftSegment> moveSelectedSegments(const QList<CaptionDraftSegment>& segments,
    const QSet<QUuid>& selectedIDs, double requestedDelta, double timelineDuration);
QList<MovableRange> movableSelectedRanges(const QList<CaptionDraftSegment>& segments, const QSet<QUuid>& selectedIDs);
double clampedDelta(double requestedDelta, const QList<MovableRange>& movableRanges, double timelineDuration);

} // namespace CaptionTimelineGroupMoveRules

// Where playback of the selected caption starts: a time to seek to first, or none to play on.
namespace CaptionEditorPlaybackRules {

std::optional<double> selectedStartTimeForPlayback(
    double currentTime, const std::optional<CaptionDraftSegment>& selectedSegment);

} // namespace CaptionEditorPlaybackRules

} // namespace lumaro
