/*
 * Builds the first list of caption segments for the editor from plain text, parsed caption file
 * content, or the project's clips. Each path numbers segments from 1 in list order. Plain text
 * gets evenly spaced times, while parsed cues and clips keep the times they already have.
 */
#include "captions/CaptionDraftFactory.h"

#include "captions/CaptionParser.h"
#include "captions/PlainTextCaptionSplitter.h"
#include "model/ClipEntry.h"
#include "support/Uuid.h"

#include <algorithm>
#include <cmath>

namespace lumaro::CaptionDraftFactory {

QList<CaptionDraftSegment> segmentsFromPlainText(const QString& text, std::optional<double> timelineDuration)
{
    const QStringList lines = PlainTextCaptionSplitter::split(text);
    if (lines.isEmpty())
        return {};
    // A NaN, infinite, zero or negative duration is dropped, so the text falls back to plain
    // 3-second steps.
    if (timelineDuration && !(std::isfinite(*timelineDuration) && *timelineDuration > 0))
        timelineDuration.reset();

    const double count = double(lines.size());
    double step = 3.0;
    // Example: 4 lines on a 6-second timeline give a step of 1.5 (0–1.5, 1.5–3, 3–4.5, 4.5–6); 2
    // lines on 10 seconds keep 3-second steps.
    if (timelineDuration && *timelineDuration < count * 3.0)
        step = std::max(*timelineDuration / count, 0.001);

    QList<CaptionDraftSegment> segments;
    segments.reserve(lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const double start = step * double(i);
        double end = start + step;
        if (timelineDuration)
            end = std::min(end, std::max(*timelineDuration, start));
        end = std::max(end, start + 0.001);
        // start + step can land an ulp past the next start (step * (i + 1)); that reads as an overlap and the
        // fresh draft could not be saved. The end never lies past the next start in exact arithmetic.
        if (i + 1 < lines.size())
            end = std::min(end, step * double(i + 1));
        // Plain-text segments get new ids and no linked clips.
        segments.append({ newUuid(), qint64(i) + 1, lines[i], start, end });
    }
    return segments;
}

QList<CaptionDraftSegment> segmentsFromCaptionContent(QStringView content, CaptionFileType type)
{
    const QList<ParsedCaption> cues = CaptionParser::parse(content, type);
    QList<CaptionDraftSegment> segments;
    segments.reserve(cues.size());
    // Cue times are copied unchanged, so any bad ranges in the file appear later as validation
    // issues.
    for (qsizetype i = 0; i < cues.size(); ++i)
        segments.append({ newUuid(), qint64(i) + 1, cues[i].text, cues[i].startTime, cues[i].endTime });
    return segments;
}

QList<CaptionDraftSegment> segmentsFromClips(const ClipList& clips)
{
    QList<CaptionDraftSegment> segments;
    segments.reserve(clips.size());
    for (qsizetype i = 0; i < clips.size(); ++i) {
        const ClipEntry& clip = clips[i];
        // The clip's id serves both as the segment id and as its only linked clip.
        segments.append({ clip.id, qint64(i) + 1, clip.text, clip.startTime, clip.endTime, { clip.id } });
    }
    return segments;
}

} // namespace lumaro::CaptionDraftFactory
