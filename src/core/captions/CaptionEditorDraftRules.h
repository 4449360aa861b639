#pragma once

#include "captions/CaptionDraftSegment.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>
#include <optional>
#include <utility>

namespace lumaro {

struct CaptionEditorDraftSplit {
    CaptionDraftSegment first; // the segment as it stays in place
    CaptionDraftSegment second; // the new segment that follows it
};

struct CaptionEditorDraftMerge {
    qsizetype rangeStart = 0; // half-open run of positions to replace
    qsizetype rangeEnd = 0;
    QString mergedText;
    std::optional<double> startTime; // the earliest start of the run
    std::optional<double> endTime; // the latest end of the run
    QList<QUuid> clips; // the clips of every line of the run, in line order, each once
};

// Pure rules over a caption draft: split, merge, insert with fitted timing, pushing neighbours aside,
// sorting by playback time. They hold no state and never fail.
namespace CaptionEditorDraftRules {

inline constexpr double defaultLength = 3.0;
inline constexpr double minimumLength = 0.6;

// 3 s without a valid range; else end - start, but at least 0.6 s.
double effectiveLength(const CaptionDraftSegment& segment);

std::optional<CaptionEditorDraftSplit> split(const CaptionDraftSegment& segment);
std::optional<CaptionEditorDraftMerge> mergeSelection(
    const QList<CaptionDraftSegment>& segments, const QSet<QUuid>& selectedIDs);
QList<CaptionDraftSegment> insert(
    const CaptionDraftSegment& segment, QList<CaptionDraftSegment> segments, const std::optional<QUuid>& afterID);
QList<CaptionDraftSegment> sortedByPlaybackTime(QList<CaptionDraftSegment> segments);
QSet<QUuid> rangeSelection(const QUuid& anchorID, const QUuid& endpointID, const QList<CaptionDraftSegment>& segments);

void pushPriorTimedSegments(qsizetype position, QList<CaptionDraftSegment>& segments);
void pushFollowingTimedSegments(qsizetype position, QList<CaptionDraftSegment>& segments);
QList<CaptionDraftSegment> reindexedInCurrentOrder(QList<CaptionDraftSegment> segments);

// Sets one segment's times for a timeline drag (start at least 0, end at least start + 0.6) and pushes the timed
// captions it now overlaps aside, walking them in playback order: untimed captions never move, and a caption
// moves only when the dragged one, or one it pushed, overlaps it. Renumbered in the current order.
QList<CaptionDraftSegment> applyingTimelineTiming(
    QList<CaptionDraftSegment> segments, const QUuid& id, double startTime, double endTime);

// Parts exposed for their tests.
std::optional<std::pair<QString, QString>> splitText(const QString& text);
std::optional<std::pair<QString, QString>> split(const QStringList& parts, const QString& separator);
QString cleanedSegment(const QString& text);
void alignInsertedSegmentTiming(QList<CaptionDraftSegment>& segments, qsizetype insertedIndex);
std::optional<double> earliestStartTime(qsizetype insertedIndex, const QList<CaptionDraftSegment>& segments);
std::optional<double> nextTimedStartTime(qsizetype position, const QList<CaptionDraftSegment>& segments);
void shiftTimedSegments(qsizetype startingAt, double delta, QList<CaptionDraftSegment>& segments);

} // namespace CaptionEditorDraftRules

} // namespace lumaro
