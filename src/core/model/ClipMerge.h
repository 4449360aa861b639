#pragma once

#include "model/ClipEntry.h"

#include <QString>

namespace lumaro {

// What a clip keeps when it takes in another (a merge in the clip list or in the caption editor,
// a caption line that grew over its neighbour): nothing the learner did on either is dropped.
namespace ClipMerge {

// Both texts trimmed, empty ones left out (and the second when it is the first), the rest joined by
// a line feed.
QString joinedOptionalText(const QString& first, const QString& second);

// Difficult if either is; learned only if both are; otherwise new.
ClipStatus mergedStatus(ClipStatus first, ClipStatus second);

// `kept` takes the work on `absorbed`: the passes summed (saturating), the merged mark, the
// translation and the note joined, its analyses (the kept clip's own win on the same key) and the
// later of the two last-studied dates; made by hand, also the lines of the caption editor's file the
// other stood for. Its id, line, times, other dates and kind stay.
void takeWork(ClipEntry& kept, const ClipEntry& absorbed);

// The new half of a clip split in two, without its line and times: a new id, the source's kind,
// translation, note and mark; no passes, analyses or lines of a file (the source keeps those).
ClipEntry splitHalf(const ClipEntry& source, const QDateTime& now);

} // namespace ClipMerge

} // namespace lumaro
