/*
 * Implements the caption draft rules as free functions over a list of segments: splitting text by
 * lines, then by sentences, then by words; merging a selected run; inserting with fitted timing;
 * and pushing timed neighbours aside. The timing helpers share one notion of length,
 * effectiveLength, and the pushes skip any segment with no start. The functions that return a new
 * list renumber indexes from 1 in list order. The in-place helpers that change times
 * (alignInsertedSegmentTiming, the push and shift functions) leave numbering to the caller.
 */
#include "captions/CaptionEditorDraftRules.h"

#include "captions/PlainTextCaptionSplitter.h"
#include "support/Text.h"

#include <algorithm>

namespace lumaro::CaptionEditorDraftRules {

namespace {

// A range counts only when both times are present and start is strictly before end. A zero-length
// or reversed range falls back to defaultLength in effectiveLength, and split does not halve it.
bool hasValidRange(const CaptionDraftSegment& s)
{
    return s.startTime && s.endTime && *s.startTime < *s.endTime;
}

// Runs of spaces and tabs become one space; line breaks stay.
QString collapseSpacesAndTabs(const QString& text)
{
    QString out;
    out.reserve(text.size());
    bool inRun = false;
    for (QChar c : text) {
        if (c == u' ' || c == u'\t') {
            if (!inRun)
                out.append(u' ');
            inRun = true;
        } else {
            out.append(c);
            inRun = false;
        }
    }
    return out;
}

// Splits on whatever isWhitespaceOrNewline accepts, testing whole code points. A valid surrogate
// pair is read as one character and copied as both units, so a character outside the BMP is never
// cut in half.
QStringList wordsOf(const QString& text)
{
    QStringList words;
    QString current;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        qsizetype width = 1;
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            width = 2;
        }
        if (isWhitespaceOrNewline(c)) {
            if (!current.isEmpty())
                words << current;
            current.clear();
        } else {
            current.append(text.mid(i, width));
        }
        // Together with the loop's ++i, this skips the low surrogate already consumed. When width
        // is 1 it adds nothing.
        i += width - 1;
    }
    if (!current.isEmpty())
        words << current;
    return words;
}

// Shifts the half-open range [from, to). Each time moves only when present, so a segment with an
// end but no start still has that end moved.
void shiftFrom(qsizetype from, qsizetype to, double delta, QList<CaptionDraftSegment>& segments)
{
    for (qsizetype i = from; i < to; ++i) {
        CaptionDraftSegment& s = segments[i];
        if (s.startTime)
            *s.startTime += delta;
        if (s.endTime)
            *s.endTime += delta;
    }
}

// When a neighbour can't fit before time 0 it is laid from 0 and what follows it moves later: every later
// segment (`shiftEnd` = the list's end), or only those up to the segment that pushes.
void pushPrior(qsizetype p, QList<CaptionDraftSegment>& segments, bool shiftToListEnd)
{
    if (p <= 0 || p >= segments.size())
        return;
    // limit is the time by which the segment being walked must end. An untimed pusher counts as
    // starting at 0.
    double limit = segments[p].startTime.value_or(0);
    for (qsizetype i = p - 1; i >= 0; --i) {
        CaptionDraftSegment& b = segments[i];
        if (!b.startTime)
            continue;
        const double t = *b.startTime;
        const double d = effectiveLength(b);
        // A missing end is taken as start plus effectiveLength, which for such a segment is
        // defaultLength, 3 s.
        const double segEnd = b.endTime ? *b.endTime : t + d;
        // Already clear of the limit, it stays put, and its own start becomes the limit for the
        // ones before it.
        if (segEnd <= limit) {
            limit = t;
            continue;
        }
        const double newStart = limit - d;
        if (newStart >= 0) {
            b.startTime = newStart;
            b.endTime = limit;
            limit = newStart;
        } else {
            // Example: limit 1.0 and a 0.5–2.0 segment (d 1.5) give newStart -0.5. The segment is
            // laid at 0–1.5 and the ones after it move 0.5 later. The limit then drops to 0, so
            // any earlier timed segment ending after 0 is pushed the same way.
            b.startTime = 0.0;
            b.endTime = d;
            shiftFrom(i + 1, shiftToListEnd ? segments.size() : p + 1, -newStart, segments);
            limit = 0;
        }
    }
}

} // namespace

double effectiveLength(const CaptionDraftSegment& segment)
{
    if (!hasValidRange(segment))
        return defaultLength;
    // Example: 1.0–1.3 gives 0.6, and 1.0–4.0 gives 3.0.
    return std::max(*segment.endTime - *segment.startTime, minimumLength);
}

QString cleanedSegment(const QString& text)
{
    return collapseSpacesAndTabs(trimmed(text));
}

// The second half gets the extra part of an odd count, so five parts split 2 and 3. Fewer than two
// parts, or a half that trims to nothing, gives no split.
std::optional<std::pair<QString, QString>> split(const QStringList& parts, const QString& separator)
{
    if (parts.size() < 2)
        return std::nullopt;
    const qsizetype half = parts.size() / 2;
    const QString first = trimmed(parts.mid(0, half).join(separator));
    const QString second = trimmed(parts.mid(half).join(separator));
    if (first.isEmpty() || second.isEmpty())
        return std::nullopt;
    return std::make_pair(first, second);
}

std::optional<std::pair<QString, QString>> splitText(const QString& text)
{
    // Line endings are unified first so that CRLF and a lone CR both count as line breaks below.
    QString normalised = text;
    normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normalised.replace(u'\r', u'\n');
    const QString cleaned = cleanedSegment(normalised);
    if (cleaned.isEmpty())
        return std::nullopt;

    QStringList lines;
    for (const QString& line : normalised.split(u'\n')) {
        const QString l = collapseSpacesAndTabs(trimmed(line));
        if (!l.isEmpty())
            lines << l;
    }
    // Two or more non-empty lines split between lines. Otherwise the sentence splitter is tried,
    // then single words. Example: "a b c" with fewer than two sentences gives "a" and "b c".
    if (lines.size() >= 2)
        return split(lines, QStringLiteral("\n"));

    const QStringList sentences = PlainTextCaptionSplitter::split(cleaned);
    if (sentences.size() >= 2)
        return split(sentences, QStringLiteral(" "));

    const QStringList words = wordsOf(cleaned);
    if (words.size() < 2)
        return std::nullopt;
    return split(words, QStringLiteral(" "));
}

// The first half keeps everything of the source, including id, index and clips. The second gets a
// new id, the next index number and a copy of the clips; later segments are not renumbered here. A
// valid range is cut at its midpoint, so 2.0–5.0 becomes 2.0–3.5 and 3.5–5.0. Otherwise the second
// half's times are not set here.
std::optional<CaptionEditorDraftSplit> split(const CaptionDraftSegment& segment)
{
    const auto parts = splitText(segment.text);
    if (!parts)
        return std::nullopt;
    CaptionEditorDraftSplit result;
    result.first = segment;
    result.first.text = parts->first;
    result.second.id = QUuid::createUuid();
    result.second.index = segment.index + 1;
    result.second.text = parts->second;
    result.second.clips = segment.clips;
    if (hasValidRange(segment)) {
        const double start = *segment.startTime;
        const double end = *segment.endTime;
        const double mid = start + (end - start) * 0.5;
        result.first.startTime = start;
        result.first.endTime = mid;
        result.second.startTime = mid;
        result.second.endTime = end;
    }
    return result;
}

std::optional<CaptionEditorDraftMerge> mergeSelection(
    const QList<CaptionDraftSegment>& segments, const QSet<QUuid>& selectedIDs)
{
    // lo and hi are the first and last selected positions. Ids that match no segment are ignored.
    qsizetype lo = -1, hi = -1;
    for (qsizetype i = 0; i < segments.size(); ++i) {
        if (!selectedIDs.contains(segments[i].id))
            continue;
        if (lo < 0)
            lo = i;
        hi = i;
    }
    // Needs selected segments at two distinct positions, so a single selection gives no merge.
    // Unselected segments lying between lo and hi are merged too.
    if (lo < 0 || lo >= hi)
        return std::nullopt;
    CaptionEditorDraftMerge merge;
    merge.rangeStart = lo;
    merge.rangeEnd = hi + 1;
    QStringList texts;
    for (qsizetype i = lo; i <= hi; ++i) {
        // Blank texts are dropped so that an empty line adds no extra space to the join.
        const QString t = trimmed(segments[i].text);
        if (!t.isEmpty())
            texts << t;
    }
    merge.mergedText = texts.join(u' ');
    // The merged line covers every line it takes in, also one that lay inside another; without an
    // end, the last line runs on to what follows and so does the merged one.
    const bool runsOn = !segments[hi].endTime;
    QSet<QUuid> taken;
    for (qsizetype i = lo; i <= hi; ++i) {
        const CaptionDraftSegment& s = segments[i];
        if (s.startTime && (!merge.startTime || *s.startTime < *merge.startTime))
            merge.startTime = s.startTime;
        if (!runsOn && s.endTime && (!merge.endTime || *s.endTime > *merge.endTime))
            merge.endTime = s.endTime;
        // Clip ids keep first-seen order across the run, and a clip shared by two lines appears
        // once.
        for (const QUuid& clip : s.clips)
            if (!taken.contains(clip)) {
                taken.insert(clip);
                merge.clips.append(clip);
            }
    }
    return merge;
}

std::optional<double> earliestStartTime(qsizetype insertedIndex, const QList<CaptionDraftSegment>& segments)
{
    // Position 0 has no predecessor. An insertedIndex equal to size looks at the last segment.
    if (insertedIndex <= 0 || insertedIndex > segments.size())
        return std::nullopt;
    const CaptionDraftSegment& previous = segments[insertedIndex - 1];
    // Only the immediately preceding segment is consulted. Its end is used, else its start plus
    // minimumLength (start 2.0 gives 2.6), both floored at 0. An untimed predecessor gives
    // nothing.
    if (previous.endTime)
        return std::max(0.0, *previous.endTime);
    if (previous.startTime)
        return std::max(0.0, *previous.startTime + minimumLength);
    return std::nullopt;
}

std::optional<double> nextTimedStartTime(qsizetype position, const QList<CaptionDraftSegment>& segments)
{
    // The max with 0 lets a negative position search from the start.
    for (qsizetype i = std::max<qsizetype>(position + 1, 0); i < segments.size(); ++i)
        if (segments[i].startTime)
            return segments[i].startTime;
    return std::nullopt;
}

void shiftTimedSegments(qsizetype startingAt, double delta, QList<CaptionDraftSegment>& segments)
{
    // Written as !(delta > 0) so that zero, negative and NaN deltas all leave the list unchanged.
    if (!(delta > 0))
        return;
    shiftFrom(std::max<qsizetype>(startingAt, 0), segments.size(), delta, segments);
}

void alignInsertedSegmentTiming(QList<CaptionDraftSegment>& segments, qsizetype p)
{
    if (p < 0 || p >= segments.size())
        return;
    CaptionDraftSegment& s = segments[p];
    // Length is read before the segment's times are rewritten, so an existing duration is kept.
    const double length = effectiveLength(s);
    const auto earliest = earliestStartTime(p, segments);
    // With no timed predecessor, the segment keeps its own start if that is not negative, else
    // starts at 0, and nothing is pushed.
    if (!earliest) {
        const double start = (s.startTime && *s.startTime >= 0) ? *s.startTime : 0.0;
        s.startTime = start;
        s.endTime = start + length;
        return;
    }
    const double candidate = (s.startTime && *s.startTime > *earliest) ? *s.startTime : *earliest;
    const auto next = nextTimedStartTime(p, segments);
    // A wanted start at or past the next timed start falls back to the earliest slot. Example:
    // previous ends 4.0, an untimed new segment (3 s), next start 5.0. The result is 4.0–7.0, and
    // everything from p + 1 moves 2.0 later.
    const double start = (next && candidate >= *next) ? *earliest : candidate;
    s.startTime = start;
    s.endTime = start + length;
    if (next && start + length > *next)
        shiftTimedSegments(p + 1, start + length - *next, segments);
}

QList<CaptionDraftSegment> insert(
    const CaptionDraftSegment& segment, QList<CaptionDraftSegment> segments, const std::optional<QUuid>& afterID)
{
    // An absent or unknown afterID appends at the end. A found one inserts right after its first
    // match.
    qsizetype p = segments.size();
    if (afterID) {
        for (qsizetype i = 0; i < segments.size(); ++i) {
            if (segments[i].id == *afterID) {
                p = i + 1;
                break;
            }
        }
    }
    segments.insert(p, segment);
    alignInsertedSegmentTiming(segments, p);
    return reindexedInCurrentOrder(std::move(segments));
}

void pushFollowingTimedSegments(qsizetype p, QList<CaptionDraftSegment>& segments)
{
    // Needs a segment after p, so the last position, or any out of range, does nothing.
    if (p < 0 || p >= segments.size() - 1)
        return;
    const CaptionDraftSegment& changed = segments[p];
    // running is the earliest time the next timed segment may start: the changed segment's end,
    // else its start, else 0.
    double running = changed.endTime ? *changed.endTime : changed.startTime.value_or(0);
    for (qsizetype i = p + 1; i < segments.size(); ++i) {
        CaptionDraftSegment& s = segments[i];
        if (!s.startTime)
            continue;
        const double t = *s.startTime;
        const double d = effectiveLength(s);
        // Example: running 5.0 and a 4.0–6.0 segment (d 2.0) move it to 5.0–7.0, and running
        // becomes 7.0. A segment already clear sets running to its own end, so only overlaps
        // further on are pushed.
        if (t < running) {
            s.startTime = running;
            s.endTime = running + d;
            running += d;
        } else {
            running = s.endTime ? *s.endTime : t + d;
        }
    }
}

void pushPriorTimedSegments(qsizetype position, QList<CaptionDraftSegment>& segments)
{
    // Passing true makes a forced shift move every segment after the one laid at 0, up to the list
    // end.
    pushPrior(position, segments, true);
}

QList<CaptionDraftSegment> reindexedInCurrentOrder(QList<CaptionDraftSegment> segments)
{
    // Written only where it differs: a list shared with an undo step stays shared when its numbers hold.
    for (qsizetype i = 0; i < segments.size(); ++i)
        if (segments.at(i).index != i + 1)
            segments[i].index = i + 1;
    return segments;
}

QList<CaptionDraftSegment> sortedByPlaybackTime(QList<CaptionDraftSegment> segments)
{
    // Timed segments come before untimed ones and are ordered by start. Untimed ones compare
    // equal, so they keep their relative order at the end.
    const auto earlier = [](const CaptionDraftSegment& a, const CaptionDraftSegment& b) {
        if (a.startTime && !b.startTime)
            return true;
        if (a.startTime && b.startTime)
            return *a.startTime < *b.startTime;
        return false;
    };
    // A draft read from a file is mostly in order already: a stable sort would still move every line.
    if (!std::is_sorted(segments.cbegin(), segments.cend(), earlier))
        std::stable_sort(segments.begin(), segments.end(), earlier);
    return reindexedInCurrentOrder(std::move(segments));
}

QSet<QUuid> rangeSelection(const QUuid& anchorID, const QUuid& endpointID, const QList<CaptionDraftSegment>& segments)
{
    qsizetype a = -1, e = -1;
    // The loop stops once both ids are found, and the first occurrence of each is used.
    for (qsizetype i = 0; i < segments.size() && (a < 0 || e < 0); ++i) {
        if (a < 0 && segments[i].id == anchorID)
            a = i;
        if (e < 0 && segments[i].id == endpointID)
            e = i;
    }
    // If either id is missing the selection is empty. Otherwise it holds every segment between the
    // two positions, inclusive, in either direction.
    if (a < 0 || e < 0)
        return {};
    QSet<QUuid> ids;
    for (qsizetype i = std::min(a, e); i <= std::max(a, e); ++i)
        ids.insert(segments[i].id);
    return ids;
}

QList<CaptionDraftSegment> applyingTimelineTiming(
    QList<CaptionDraftSegment> segments, const QUuid& id, double startTime, double endTime)
{
    qsizetype target = -1;
    for (qsizetype i = 0; i < segments.size(); ++i) {
        if (segments[i].id == id) {
            target = i;
            break;
        }
    }
    // An unknown id returns the list untouched, without renumbering.
    if (target < 0)
        return segments;
    const double start = std::max(startTime, 0.0);
    segments[target].startTime = start;
    // Example: a drag to -1.0–0.2 is stored as 0.0–0.6.
    segments[target].endTime = std::max(endTime, start + minimumLength);

    // The timed captions in playback order, ties kept in list order.
    QList<qsizetype> order;
    for (qsizetype i = 0; i < segments.size(); ++i)
        if (segments[i].startTime)
            order << i;
    std::stable_sort(order.begin(), order.end(),
        [&](qsizetype a, qsizetype b) { return *segments[a].startTime < *segments[b].startTime; });
    QList<CaptionDraftSegment> timed;
    // p is the target's rank in playback order. The target now has a start, so the loop always
    // sets it.
    qsizetype p = 0;
    for (qsizetype k = 0; k < order.size(); ++k) {
        if (order[k] == target)
            p = k;
        timed << segments[order[k]];
    }
    // The pushes work on copies in playback order, so p - 1 and p + 1 are the target's neighbours
    // in time, not in the list. Passing false limits a forced shift to captions up to the target,
    // because the forward push handles what follows.
    pushPrior(p, timed, false);
    pushFollowingTimedSegments(p, timed);
    // Each caption is copied back to its original position, so list order is kept and only times
    // change.
    for (qsizetype k = 0; k < order.size(); ++k)
        segments[order[k]] = timed[k];
    return reindexedInCurrentOrder(std::move(segments));
}

} // namespace lumaro::CaptionEditorDraftRules
