#pragma once

#include "captions/CaptionDraftSegment.h"
#include "model/ClipList.h"
#include "model/ProjectEnums.h"

#include <QList>
#include <QString>
#include <QStringView>
#include <optional>

namespace lumaro {

struct ClipEntry;

// The three ways the caption editor starts a draft.
namespace CaptionDraftFactory {

// One segment per line (or sentence) of the text, evenly timed: 3 seconds each, or the timeline duration shared
// out when the lines would not fit in it. A duration that is not a positive finite number counts as absent.
QList<CaptionDraftSegment> segmentsFromPlainText(const QString& text, std::optional<double> timelineDuration);

// One segment per cue; throws what CaptionParser::parse throws.
QList<CaptionDraftSegment> segmentsFromCaptionContent(QStringView content, CaptionFileType type);

// One segment per clip, with the clip's id as its own and as the clip it stands for.
QList<CaptionDraftSegment> segmentsFromClips(const ClipList& clips);

} // namespace CaptionDraftFactory

} // namespace lumaro
