#include "captions/CaptionSerializer.h"

#include "captions/CaptionDraftValidator.h"
#include "captions/CaptionParser.h"
#include "captions/CaptionTimeText.h"
#include "support/LumaroError.h"
#include "support/Text.h"

#include <cmath>

namespace lumaro::CaptionSerializer {

namespace {

// LRC has no escapes: a line that begins with a time tag would be read as more times, and word time tags would be
// removed. Where the reader would not give the text back, an invisible word joiner goes in front of the opening
// bracket and behind each "<" before a digit, so the line reads back as one cue with the same visible text.
QString lrcLineText(const QString& text)
{
    // Without a bracket or an angle bracket nothing in the line can be read as a tag.
    if (!text.contains(u'[') && !text.contains(u'<'))
        return text;
    try {
        const auto cues = CaptionParser::parse(QString(QStringLiteral("[00:00.00] ") + text), CaptionFileType::lrc);
        if (cues.size() == 1 && cues.front().text == text)
            return text;
    } catch (const LumaroError&) {
    }
    constexpr QChar joiner(0x2060);
    QString out;
    out.reserve(text.size() + 8);
    if (text.startsWith(u'['))
        out += joiner;
    for (qsizetype i = 0; i < text.size(); ++i) {
        out += text[i];
        if (text[i] == u'<' && i + 1 < text.size() && (text[i + 1].isDigit() || text[i + 1].isHighSurrogate()))
            out += joiner;
    }
    return out;
}

} // namespace

QString serializeLRC(const QList<CaptionDraftSegment>& segments, bool allowsOverlaps, const QSet<QUuid>& freelyTimed)
{
    using Kind = CaptionDraftValidationIssue::Kind;
    const auto issues = CaptionDraftValidator::issues(segments, allowsOverlaps, freelyTimed);
    for (const auto& issue : issues) {
        if (issue.kind == Kind::emptyDraft || issue.kind == Kind::emptyText)
            throw LumaroError(LumaroError::Kind::emptyCaptionFile);
    }
    if (!issues.isEmpty())
        throw LumaroError(LumaroError::Kind::invalidCaptionTimestamps);

    QString out;
    for (qsizetype i = 0; i < segments.size(); ++i) {
        const CaptionDraftSegment& segment = segments[i];
        if (!segment.startTime)
            throw LumaroError(LumaroError::Kind::invalidCaptionTimestamps);
        out += u'[' + captiontime::minutesText(captiontime::hundredths(*segment.startTime)) + u"] "
            + lrcLineText(collapseWhitespace(trimmed(segment.text))) + u'\n';
        if (!segment.endTime)
            continue;
        const double end = *segment.endTime;
        const auto& nextStart = i + 1 < segments.size() ? segments[i + 1].startTime : std::nullopt;
        // The next line ends this one when it starts at the end (or, with overlaps or a freely timed
        // line, before it: an end mark there would end the next line).
        const bool overlaps = allowsOverlaps || freelyTimed.contains(segment.id);
        const bool endedByNext = nextStart && (std::abs(*nextStart - end) < 0.005 || (overlaps && *nextStart < end));
        if (!endedByNext)
            out += u'[' + captiontime::minutesText(captiontime::hundredths(end)) + u"]\n";
    }
    return out;
}

} // namespace lumaro::CaptionSerializer
