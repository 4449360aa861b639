#include "store/ClipRebuild.h"

#include "captions/CaptionEditorDraftRules.h"
#include "captions/CaptionSerializer.h"
#include "captions/CaptionTimeText.h"
#include "model/ClipMerge.h"
#include "support/Uuid.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <optional>
#include <vector>

namespace lumaro::ClipRebuild {

namespace {

// Beyond this many differing lines the pairing in order is found greedily: an exact diff would
// cost time and memory that grow with the square of the differences.
constexpr int kMaximumDifferences = 2000;

// Pairs equal elements of a and b in order, as many as possible (a diff); false when they differ
// in more than kMaximumDifferences places.
bool pairInOrder(const std::vector<int>& a, const std::vector<int>& b, std::vector<std::pair<int, int>>& pairs)
{
    const int n = int(a.size());
    const int m = int(b.size());
    const int limit = std::min(n + m, kMaximumDifferences);
    // v[k + offset] is the furthest x reached on diagonal k; one copy per step for the way back.
    const int offset = limit + 1;
    std::vector<int> v(size_t(2 * offset + 1), 0);
    std::vector<std::vector<int>> trace;
    for (int d = 0; d <= limit; ++d) {
        trace.emplace_back(v.begin() + (offset - d - 1), v.begin() + (offset + d + 2));
        for (int k = -d; k <= d; k += 2) {
            int x = (k == -d || (k != d && v[k - 1 + offset] < v[k + 1 + offset])) ? v[k + 1 + offset]
                                                                                   : v[k - 1 + offset] + 1;
            int y = x - k;
            while (x < n && y < m && a[size_t(x)] == b[size_t(y)]) {
                ++x;
                ++y;
            }
            v[k + offset] = x;
            if (x < n || y < m)
                continue;
            // Back from the end, collecting the diagonal moves.
            int px = n, py = m;
            for (int step = d; step > 0; --step) {
                const std::vector<int>& w = trace[size_t(step)];
                const auto at = [&](int kk) { return w[size_t(kk + step + 1)]; };
                const int kk = px - py;
                const int prevK = (kk == -step || (kk != step && at(kk - 1) < at(kk + 1))) ? kk + 1 : kk - 1;
                const int prevX = at(prevK);
                const int prevY = prevX - prevK;
                const int startX = prevK == kk + 1 ? prevX : prevX + 1;
                const int startY = startX - kk;
                while (px > startX && py > startY) {
                    --px;
                    --py;
                    pairs.emplace_back(px, py);
                }
                px = prevX;
                py = prevY;
            }
            while (px > 0 && py > 0) {
                --px;
                --py;
                pairs.emplace_back(px, py);
            }
            std::reverse(pairs.begin(), pairs.end());
            return true;
        }
    }
    return false;
}

// In order, each new element takes the first equal old one after the last one taken.
void pairGreedily(const std::vector<int>& a, const std::vector<int>& b, std::vector<std::pair<int, int>>& pairs)
{
    QHash<int, std::vector<int>> positions;
    for (int i = 0; i < int(a.size()); ++i)
        positions[a[size_t(i)]].push_back(i);
    int last = -1;
    for (int j = 0; j < int(b.size()); ++j) {
        const auto it = positions.constFind(b[size_t(j)]);
        if (it == positions.cend())
            continue;
        const auto next = std::upper_bound(it->begin(), it->end(), last);
        if (next == it->end())
            continue;
        last = *next;
        pairs.emplace_back(last, j);
    }
}

thread_local quint64 t_rebuilds = 0;
thread_local quint64 t_linesPaired = 0;

double overlap(const ClipLine& a, const ClipLine& b)
{
    return std::min(a.endTime, b.endTime) - std::max(a.startTime, b.startTime);
}

// Whether the span from start to end takes in the whole of the inner one, to the hundredth (as
// caption files and the editor hold times).
bool takesIn(double start, double end, double innerStart, double innerEnd)
{
    using captiontime::hundredths;
    return hundredths(start) <= hundredths(innerStart) && hundredths(end) >= hundredths(innerEnd);
}

// Of `lines` (in start order, none longer than `longest`), the one starting latest that takes in
// start-end and that `eligible` accepts; -1 when none does. Only the lines that start by `start`
// and could reach `end` are read.
template <typename Line, typename Eligible>
qsizetype lineTakingIn(const QList<Line>& lines, double longest, double start, double end, Eligible eligible)
{
    auto at = std::upper_bound(
        lines.cbegin(), lines.cend(), start + 0.005, [](double t, const Line& line) { return t < line.startTime; });
    while (at != lines.cbegin()) {
        --at;
        if (at->startTime + longest < end - 0.005)
            return -1;
        const qsizetype n = at - lines.cbegin();
        if (eligible(n) && takesIn(at->startTime, at->endTime, start, end))
            return n;
    }
    return -1;
}

// The line the caption editor writes for a clip, read back as processing reads it; none when it
// can't be written.
std::optional<ParsedCaption> writtenLine(const ClipEntry& clip)
{
    try {
        const QString text = CaptionSerializer::serializeLRC(
            { CaptionDraftSegment { clip.id, 1, clip.text, clip.startTime, clip.endTime } }, false);
        const QList<ParsedCaption> read = CaptionParser::parse(text, CaptionFileType::lrc);
        if (read.size() == 1)
            return read.first();
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

// The clip cut from a caption line: widened by a second at both ends.
ClipLine cutLine(const ParsedCaption& line)
{
    const double start = std::max(0.0, line.startTime - 1.0);
    return { line.text, start, std::max(line.endTime + 1.0, start + 0.05) };
}

// A caption clip of a file of `type` takes the clip cut from its line: updated now if that changes it.
void takeCut(ClipEntry& clip, const ClipLine& cut, CaptionFileType type, const QDateTime& now)
{
    if (clip.text != cut.text || clip.startTime != cut.startTime || clip.endTime != cut.endTime
        || clip.captionType != type)
        clip.updatedAt = now;
    clip.text = cut.text;
    clip.startTime = cut.startTime;
    clip.endTime = cut.endTime;
    clip.captionType = type;
}

// A caption clip that no old clip stands for: no work, made now.
ClipEntry newClip(const QDateTime& now)
{
    ClipEntry clip;
    clip.id = newUuid();
    clip.status = ClipStatus::new_;
    clip.createdAt = now;
    clip.updatedAt = now;
    return clip;
}

void sortByStart(QList<ParsedCaption>& lines)
{
    std::stable_sort(lines.begin(), lines.end(),
        [](const ParsedCaption& a, const ParsedCaption& b) { return a.startTime < b.startTime; });
}

} // namespace

std::pair<double, double> lineTimesOfCut(double clipStart, double clipEnd)
{
    const double start = clipStart > 0 ? clipStart + 1.0 : 0.0;
    const double end = clipEnd - 1.0;
    if (!(end > start))
        return { clipStart, clipEnd };
    return { start, end };
}

QList<ClipLine> cutLines(QList<ParsedCaption> lines)
{
    sortByStart(lines);
    QList<ClipLine> clips;
    clips.reserve(lines.size());
    for (const ParsedCaption& line : lines)
        clips.append(cutLine(line));
    return clips;
}

QList<qsizetype> match(const QList<ClipLine>& oldClips, const QList<ClipLine>& newClips)
{
    QList<qsizetype> result(newClips.size(), -1);
    if (oldClips.isEmpty() || newClips.isEmpty())
        return result;

    // 1. Identical text, in order: a diff of the two sequences of lines.
    QHash<QString, int> ids;
    std::vector<int> a, b;
    a.reserve(size_t(oldClips.size()));
    b.reserve(size_t(newClips.size()));
    for (const ClipLine& c : oldClips) {
        auto it = ids.constFind(c.text);
        if (it == ids.cend())
            it = ids.insert(c.text, int(ids.size()));
        a.push_back(*it);
    }
    // A new line with no old twin gets an id of its own that equals nothing old.
    for (qsizetype j = 0; j < newClips.size(); ++j) {
        const auto it = ids.constFind(newClips[j].text);
        b.push_back(it != ids.cend() ? *it : -1 - int(j));
    }

    // The common start and end cost nothing; the diff looks only at what lies between.
    size_t head = 0;
    while (head < a.size() && head < b.size() && a[head] == b[head])
        ++head;
    size_t tail = 0;
    while (tail < a.size() - head && tail < b.size() - head && a[a.size() - 1 - tail] == b[b.size() - 1 - tail])
        ++tail;
    for (size_t i = 0; i < head; ++i)
        result[qsizetype(i)] = qsizetype(i);
    for (size_t i = 0; i < tail; ++i)
        result[qsizetype(b.size() - 1 - i)] = qsizetype(a.size() - 1 - i);
    const std::vector<int> midA(a.begin() + qsizetype(head), a.end() - qsizetype(tail));
    const std::vector<int> midB(b.begin() + qsizetype(head), b.end() - qsizetype(tail));
    std::vector<std::pair<int, int>> pairs;
    if (!pairInOrder(midA, midB, pairs)) {
        pairs.clear();
        pairGreedily(midA, midB, pairs);
    }
    std::vector<bool> oldTaken(size_t(oldClips.size()), false);
    for (size_t i = 0; i < head; ++i)
        oldTaken[i] = true;
    for (size_t i = 0; i < tail; ++i)
        oldTaken[a.size() - 1 - i] = true;
    for (const auto& [i, j] : pairs) {
        result[qsizetype(head) + j] = qsizetype(head) + i;
        oldTaken[head + size_t(i)] = true;
    }

    // 2. The rest by greatest time overlap.
    std::vector<int> freeOld, freeNew;
    for (int i = 0; i < int(oldClips.size()); ++i)
        if (!oldTaken[size_t(i)])
            freeOld.push_back(i);
    for (int j = 0; j < int(newClips.size()); ++j)
        if (result[j] < 0)
            freeNew.push_back(j);
    if (freeOld.empty() || freeNew.empty())
        return result;
    std::sort(
        freeOld.begin(), freeOld.end(), [&](int x, int y) { return oldClips[x].startTime < oldClips[y].startTime; });
    double longest = 0;
    for (int i : freeOld)
        longest = std::max(longest, oldClips[i].endTime - oldClips[i].startTime);
    struct Candidate {
        double overlap;
        int oldIndex;
        int newIndex;
    };
    std::vector<Candidate> candidates;
    for (int j : freeNew) {
        const ClipLine& c = newClips[j];
        // Old clips that start before this one ends, back to those that could still reach it.
        auto it = std::lower_bound(
            freeOld.begin(), freeOld.end(), c.endTime, [&](int i, double t) { return oldClips[i].startTime < t; });
        while (it != freeOld.begin()) {
            --it;
            if (oldClips[*it].startTime + longest <= c.startTime)
                break;
            const double o = overlap(oldClips[*it], c);
            if (o > 0)
                candidates.push_back({ o, *it, j });
        }
    }
    // The greatest overlap first; ties go to the earlier clips, so the result never depends on the sort.
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& x, const Candidate& y) {
        if (x.overlap != y.overlap)
            return x.overlap > y.overlap;
        if (x.newIndex != y.newIndex)
            return x.newIndex < y.newIndex;
        return x.oldIndex < y.oldIndex;
    });
    for (const Candidate& c : candidates) {
        if (oldTaken[size_t(c.oldIndex)] || result[c.newIndex] >= 0)
            continue;
        oldTaken[size_t(c.oldIndex)] = true;
        result[c.newIndex] = c.oldIndex;
    }
    return result;
}

namespace {

// Old caption clips that no new line took, each taken in whole by a new line (lines merged): that
// line's clip takes its work. A line whose own old clip already took in the span did not grow over
// it, and a clip taken by no line goes as before.
void foldUnpaired(QList<ClipEntry>& clips, const ClipList& oldClips, const QList<ClipLine>& newClips,
    const QList<qsizetype>& matches, const QDateTime& now, Folds* folds)
{
    if (newClips.isEmpty())
        return;
    std::vector<bool> taken(size_t(oldClips.size()), false);
    for (const qsizetype from : matches)
        if (from >= 0 && from < oldClips.size())
            taken[size_t(from)] = true;
    double longest = 0;
    for (const ClipLine& line : newClips)
        longest = std::max(longest, line.endTime - line.startTime);
    for (qsizetype i = 0; i < oldClips.size(); ++i) {
        const ClipEntry& old = oldClips[i];
        if (taken[size_t(i)] || !old.captionType)
            continue;
        const qsizetype n = lineTakingIn(newClips, longest, old.startTime, old.endTime, [](qsizetype) { return true; });
        if (n < 0)
            continue;
        const qsizetype from = n < matches.size() ? matches[n] : -1;
        if (from < 0 || from >= oldClips.size()
            || !takesIn(oldClips[from].startTime, oldClips[from].endTime, old.startTime, old.endTime)) {
            ClipMerge::takeWork(clips[n], old);
            clips[n].updatedAt = now;
            if (folds)
                (*folds)[clips[n].id].append(old.id);
        }
    }
}

} // namespace

QList<ClipEntry> rebuilt(const ClipList& oldClips, const QList<ClipLine>& newClips, const QList<qsizetype>& matches,
    const QUuid& projectID, CaptionFileType type, const QDateTime& now, Folds* folds)
{
    ++t_rebuilds;
    QList<ClipEntry> clips;
    clips.reserve(newClips.size());
    for (qsizetype n = 0; n < newClips.size(); ++n) {
        const ClipLine& line = newClips[n];
        const qsizetype from = n < matches.size() ? matches[n] : -1;
        ClipEntry clip = from >= 0 && from < oldClips.size() ? oldClips[from] : newClip(now);
        takeCut(clip, line, type, now);
        clip.projectId = projectID;
        clip.index = n + 1;
        clips.append(std::move(clip));
    }
    foldUnpaired(clips, oldClips, newClips, matches, now, folds);
    const auto handMade
        = std::count_if(oldClips.cbegin(), oldClips.cend(), [](const ClipEntry& clip) { return !clip.captionType; });
    if (handMade == 0)
        return clips;
    clips.reserve(clips.size() + handMade);
    for (const ClipEntry& clip : oldClips)
        if (!clip.captionType)
            clips.append(clip);
    std::stable_sort(
        clips.begin(), clips.end(), [](const ClipEntry& a, const ClipEntry& b) { return a.startTime < b.startTime; });
    for (qsizetype n = 0; n < clips.size(); ++n) {
        clips[n].index = n + 1;
        clips[n].projectId = projectID;
    }
    return clips;
}

namespace {

// A line as a clip made by hand is tied to it: its text and times in hundredths.
struct WrittenLineKey {
    QString text;
    qint64 start;
    qint64 end;
    bool operator==(const WrittenLineKey&) const = default;
};

size_t qHash(const WrittenLineKey& key, size_t seed = 0)
{
    return qHashMulti(seed, key.text, key.start, key.end);
}

// For each line, the clip made by hand it is tied to (see withoutHandMadeLines), or a null id.
QList<QUuid> handMadeClipsOfLines(const ClipList& clips, const QList<ParsedCaption>& lines)
{
    using captiontime::hundredths;
    QList<QUuid> result(lines.size());
    // By line (text and times): the clips tied to it, in list order, and how many lines took one.
    struct Tied {
        QList<QUuid> ids;
        qsizetype taken = 0;
    };
    QHash<WrittenLineKey, Tied> written;
    for (const ClipEntry& clip : clips) {
        if (clip.captionType)
            continue;
        if (!clip.captionLines.isEmpty()) {
            for (const ClipCaptionLine& tie : clip.captionLines)
                written[{ tie.text, hundredths(tie.startTime), hundredths(tie.endTime) }].ids.append(clip.id);
        } else if (const auto line = writtenLine(clip)) {
            written[{ line->text, hundredths(line->startTime), hundredths(line->endTime) }].ids.append(clip.id);
        }
    }
    if (written.isEmpty())
        return result;
    for (qsizetype n = 0; n < lines.size(); ++n) {
        const auto it = written.find({ lines[n].text, hundredths(lines[n].startTime), hundredths(lines[n].endTime) });
        if (it != written.end() && it->taken < it->ids.size())
            result[n] = it->ids.at(it->taken++);
    }
    return result;
}

} // namespace

QList<ParsedCaption> withoutHandMadeLines(const ClipList& clips, QList<ParsedCaption> lines)
{
    const QList<QUuid> own = handMadeClipsOfLines(clips, lines);
    qsizetype n = 0;
    lines.removeIf([&](const ParsedCaption&) { return !own[n++].isNull(); });
    return lines;
}

namespace {

// Each line's clips, by their rows in `clips`, without those the project no longer has.
QList<QList<qsizetype>> presentClips(const ClipDraftLines& draft, const QHash<QUuid, qsizetype>& rowOf)
{
    QList<QList<qsizetype>> sets;
    sets.reserve(draft.lines.size());
    for (const ClipDraftLine& line : draft.lines) {
        QList<qsizetype> present;
        present.reserve(line.clips.size());
        for (const QUuid& id : line.clips)
            if (const auto row = rowOf.constFind(id); row != rowOf.cend())
                present.append(*row);
        sets.append(std::move(present));
    }
    return sets;
}

// What a saved line is to the clips (by row).
struct LineRole {
    qsizetype clip = -1; // the clip it is, which keeps its id and work
    QList<qsizetype> folded; // clips that go into `clip`, in line order
    qsizetype splitFrom = -1; // else a half of a split of this clip
};

// Lines in order: a line's first clip no earlier line took is its own, the other free ones fold into
// it; a line whose clips were all taken is a half split from its first. `taken` tells which rows a
// line stands for.
QList<LineRole> rolesOfLines(const QList<QList<qsizetype>>& sets, std::vector<bool>& taken)
{
    QList<LineRole> roles;
    roles.reserve(sets.size());
    for (const QList<qsizetype>& set : sets) {
        LineRole role;
        for (const qsizetype row : set) {
            if (taken[size_t(row)])
                continue;
            taken[size_t(row)] = true;
            if (role.clip < 0)
                role.clip = row;
            else
                role.folded.append(row);
        }
        if (role.clip < 0 && !set.isEmpty())
            role.splitFrom = set.first();
        roles.append(std::move(role));
    }
    return roles;
}

// A time the editor shows, as the file holds it: the time read back when it is the same hundredth.
double writtenTime(double shown, double read)
{
    using captiontime::hundredths;
    return hundredths(read) == hundredths(shown) ? read : double(hundredths(shown)) / 100.0;
}

// Made by hand, it stays so: the line's text at the times the editor shows (also where the file
// can't hold them, as for clips that overlap), tied to its line of the file. A clip the line shows as
// it is stays exactly as it was.
void takeHandMadeLine(ClipEntry& clip, const ParsedCaption& written, const ClipDraftLine& line, const QDateTime& now)
{
    using captiontime::hundredths;
    const double end = line.endTime.value_or(written.endTime);
    const auto was = writtenLine(clip);
    if (!was || was->text != written.text || hundredths(was->startTime) != hundredths(line.startTime)
        || hundredths(was->endTime) != hundredths(end)) {
        clip.text = written.text;
        clip.startTime = writtenTime(line.startTime, written.startTime);
        clip.endTime = writtenTime(end, written.endTime);
        clip.updatedAt = now;
    }
    clip.captionLines = { ClipCaptionLine { written.text, written.startTime, written.endTime } };
}

// A caption clip is cut from its line as a run cuts it.
void takeCaptionLine(ClipEntry& clip, const ParsedCaption& written, CaptionFileType type, const QDateTime& now)
{
    takeCut(clip, cutLine(written), type, now);
    clip.captionLines.clear();
}

void takeLine(ClipEntry& clip, const ParsedCaption& written, const ClipDraftLine& line, CaptionFileType type,
    const QDateTime& now)
{
    if (clip.captionType)
        takeCaptionLine(clip, written, type, now);
    else
        takeHandMadeLine(clip, written, line, now);
}

// The clip a saved line is.
ClipEntry clipOfLine(const ClipList& clips, const LineRole& role, const ParsedCaption& written,
    const ClipDraftLine& line, const QSet<QUuid>& handMadeSavedAway, CaptionFileType type, const QDateTime& now)
{
    if (role.clip >= 0) {
        ClipEntry clip = clips[role.clip];
        for (const qsizetype row : role.folded) {
            ClipMerge::takeWork(clip, clips[row]);
            clip.updatedAt = now;
        }
        // Last: the lines the folded clips stood for are gone from the file, this one stands for them.
        takeLine(clip, written, line, type, now);
        return clip;
    }
    if (role.splitFrom >= 0) {
        ClipEntry half = ClipMerge::splitHalf(clips[role.splitFrom], now);
        takeLine(half, written, line, type, now);
        return half;
    }
    ClipEntry added = newClip(now);
    // A line whose clip made by hand a save took away comes back made by hand.
    if (line.clips.isEmpty() || !handMadeSavedAway.contains(line.clips.first()))
        added.captionType = type;
    takeLine(added, written, line, type, now);
    return added;
}

} // namespace

QList<ClipEntry> savedDraft(const ClipList& clips, const QList<ParsedCaption>& written, const ClipDraftLines& draft,
    const QUuid& projectID, CaptionFileType type, const QDateTime& now, QList<QUuid>* lineClips)
{
    QHash<QUuid, qsizetype> rowOf;
    rowOf.reserve(clips.size());
    for (qsizetype n = 0; n < clips.size(); ++n)
        rowOf.insert(clips[n].id, n);
    std::vector<bool> carried(size_t(clips.size()), false);
    const QList<LineRole> roles = rolesOfLines(presentClips(draft, rowOf), carried);
    std::vector<bool> drafted(size_t(clips.size()), false);
    for (const QUuid& id : draft.clips)
        if (const auto row = rowOf.constFind(id); row != rowOf.cend())
            drafted[size_t(*row)] = true;
    QList<ClipEntry> made;
    made.reserve(clips.size() + roles.size());
    // Each clip's place among equal start times: a line's place in the text, else its own.
    struct Placed {
        double start;
        qsizetype place;
        qsizetype at;
    };
    std::vector<Placed> order;
    order.reserve(size_t(clips.size() + roles.size()));
    for (qsizetype n = 0; n < clips.size(); ++n) {
        // A clip a line stands for comes with that line; one of the draft that no line stands for
        // any more was deleted in the editor.
        if (carried[size_t(n)] || drafted[size_t(n)])
            continue;
        made.append(clips[n]);
        order.push_back({ clips[n].startTime, n, made.size() - 1 });
    }
    const qsizetype count = std::min(roles.size(), written.size());
    for (qsizetype k = 0; k < count; ++k) {
        made.append(clipOfLine(clips, roles[k], written[k], draft.lines[k], draft.handMadeSavedAway, type, now));
        order.push_back({ made.last().startTime, k, made.size() - 1 });
        if (lineClips)
            lineClips->append(made.last().id);
    }
    const auto before
        = [](const Placed& a, const Placed& b) { return a.start != b.start ? a.start < b.start : a.place < b.place; };
    if (!std::is_sorted(order.cbegin(), order.cend(), before))
        std::stable_sort(order.begin(), order.end(), before);
    QList<ClipEntry> result;
    result.reserve(made.size());
    for (const Placed& p : order) {
        ClipEntry& clip = made[p.at];
        clip.index = result.size() + 1;
        clip.projectId = projectID;
        result.append(std::move(clip));
    }
    return result;
}

QList<QUuid> clipsOfLines(const ClipList& clips, const QList<ParsedCaption>& lines)
{
    QList<QUuid> result = handMadeClipsOfLines(clips, lines);
    QList<ClipLine> captionLines;
    QList<qsizetype> lineAt;
    for (qsizetype n = 0; n < lines.size(); ++n) {
        if (!result[n].isNull())
            continue;
        captionLines.append(cutLine(lines[n]));
        lineAt.append(n);
    }
    QList<ClipLine> captionClips;
    QList<qsizetype> rowAt;
    for (qsizetype n = 0; n < clips.size(); ++n) {
        const ClipEntry& clip = clips[n];
        if (!clip.captionType)
            continue;
        captionClips.append({ clip.text, clip.startTime, clip.endTime });
        rowAt.append(n);
    }
    // The pairing a run of these lines would make.
    const QList<qsizetype> rows = match(captionClips, captionLines);
    for (qsizetype j = 0; j < rows.size(); ++j)
        if (rows[j] >= 0)
            result[lineAt[j]] = clips[rowAt[rows[j]]].id;
    return result;
}

namespace {

// What an Import's lines are to the clips: each line's clips (clipsOfImportedLines), the clip made by
// hand a line is tied to and shows as it is (its row, else -1), and the lines that leave the draft
// (tied to a clip made by hand an earlier line shows).
struct ImportedLines {
    QList<QList<QUuid>> clips;
    std::vector<qsizetype> shown;
    std::vector<bool> leaves;
};

ImportedLines pairImportedLines(const ClipList& clips, const QList<ParsedCaption>& lines, const QSet<QUuid>& drafted)
{
    const QList<QUuid> own = clipsOfLines(clips, lines);
    ImportedLines made { QList<QList<QUuid>>(lines.size()), std::vector<qsizetype>(size_t(lines.size()), -1),
        std::vector<bool>(size_t(lines.size()), false) };
    QList<QList<QUuid>>& result = made.clips;
    QHash<QUuid, qsizetype> rowOf;
    rowOf.reserve(clips.size());
    for (qsizetype n = 0; n < clips.size(); ++n)
        rowOf.insert(clips[n].id, n);
    // What follows only takes clips the save would delete: one the draft does not stand for stays
    // as it is.
    std::vector<bool> taken(size_t(clips.size()), false);
    for (qsizetype n = 0; n < clips.size(); ++n)
        taken[size_t(n)] = !drafted.contains(clips[n].id);
    // A clip made by hand that several lines are tied to (merged in the clip list) is one line of the
    // draft, as the open shows it: the first of them.
    std::vector<bool> shown(size_t(clips.size()), false);
    for (qsizetype n = 0; n < lines.size(); ++n) {
        if (own[n].isNull())
            continue;
        const qsizetype row = rowOf.value(own[n]);
        if (!clips[row].captionType) {
            if (shown[size_t(row)]) {
                made.leaves[size_t(n)] = true;
                continue;
            }
            shown[size_t(row)] = true;
            made.shown[size_t(n)] = row;
        }
        result[n] = { own[n] };
        taken[size_t(row)] = true;
    }
    // A clip made by hand that no line is tied to would be deleted at the save: a line left over
    // takes it by text, then overlap, at the line's own times.
    QList<ClipLine> freeClips, freeLines;
    QList<qsizetype> freeRow, freeLine;
    for (qsizetype n = 0; n < clips.size(); ++n) {
        if (clips[n].captionType || taken[size_t(n)])
            continue;
        freeClips.append({ clips[n].text, clips[n].startTime, clips[n].endTime });
        freeRow.append(n);
    }
    for (qsizetype n = 0; n < lines.size() && !freeClips.isEmpty(); ++n) {
        if (!own[n].isNull() || made.leaves[size_t(n)])
            continue;
        freeLines.append({ lines[n].text, lines[n].startTime, lines[n].endTime });
        freeLine.append(n);
    }
    const QList<qsizetype> byHand = match(freeClips, freeLines);
    std::vector<qsizetype> cutBack; // rows of the clips made by hand that take a line's times
    for (qsizetype j = 0; j < byHand.size(); ++j) {
        if (byHand[j] < 0)
            continue;
        const qsizetype row = freeRow[byHand[j]];
        result[freeLine[j]] = { clips[row].id };
        taken[size_t(row)] = true;
        cutBack.push_back(row);
    }
    // As a run folds them: a caption clip no line took whose span a caption line's clip would take in
    // whole (lines merged) goes into that line's clip, unless the line's own clip took it in already.
    // A clip made by hand left over goes likewise into a line that takes in its span.
    struct Spans {
        QList<ClipLine> spans; // in start order
        QList<qsizetype> lineAt;
        double longest = 0;
    };
    const auto spansOf = [&](bool cut) {
        Spans spans;
        std::vector<qsizetype> order;
        for (qsizetype n = 0; n < lines.size(); ++n)
            if (!made.leaves[size_t(n)] && (!cut || own[n].isNull() || clips[rowOf.value(own[n])].captionType))
                order.push_back(n);
        const auto spanOf = [&](qsizetype n) {
            return cut ? cutLine(lines[n]) : ClipLine { lines[n].text, lines[n].startTime, lines[n].endTime };
        };
        std::stable_sort(order.begin(), order.end(),
            [&](qsizetype x, qsizetype y) { return lines[x].startTime < lines[y].startTime; });
        for (const qsizetype n : order) {
            spans.spans.append(spanOf(n));
            spans.lineAt.append(n);
            spans.longest = std::max(spans.longest, spans.spans.last().endTime - spans.spans.last().startTime);
        }
        return spans;
    };
    std::optional<Spans> cuts, spans;
    const QList<QList<QUuid>> paired = result;
    for (qsizetype row = 0; row < clips.size(); ++row) {
        if (taken[size_t(row)])
            continue;
        const ClipEntry& clip = clips[row];
        std::optional<Spans>& in = clip.captionType ? cuts : spans;
        if (!in)
            in = spansOf(bool(clip.captionType));
        const qsizetype k
            = lineTakingIn(in->spans, in->longest, clip.startTime, clip.endTime, [](qsizetype) { return true; });
        if (k < 0)
            continue;
        const qsizetype n = in->lineAt[k];
        if (!paired[n].isEmpty()) {
            const ClipEntry& its = clips[rowOf.value(paired[n].first())];
            if (takesIn(its.startTime, its.endTime, clip.startTime, clip.endTime))
                continue;
        }
        result[n].append(clip.id);
        taken[size_t(row)] = true;
    }
    // A clip made by hand that a line took by text or overlap takes that line's times; a line left
    // without a clip inside its span was split from it, as the editor's Split splits a line: it stands
    // for the clip too, and the save makes it a half made by hand at its own times.
    if (cutBack.empty())
        return made;
    std::sort(cutBack.begin(), cutBack.end(),
        [&](qsizetype x, qsizetype y) { return clips[x].startTime < clips[y].startTime; });
    QList<ClipLine> cutSpans;
    double longest = 0;
    for (const qsizetype row : cutBack) {
        cutSpans.append({ QString(), clips[row].startTime, clips[row].endTime });
        longest = std::max(longest, clips[row].endTime - clips[row].startTime);
    }
    for (qsizetype n = 0; n < lines.size(); ++n) {
        if (!result[n].isEmpty() || made.leaves[size_t(n)])
            continue;
        const qsizetype k
            = lineTakingIn(cutSpans, longest, lines[n].startTime, lines[n].endTime, [](qsizetype) { return true; });
        if (k >= 0)
            result[n] = { clips[cutBack[size_t(k)]].id };
    }
    return made;
}

} // namespace

QList<QList<QUuid>> clipsOfImportedLines(
    const ClipList& clips, const QList<ParsedCaption>& lines, const QSet<QUuid>& drafted)
{
    return pairImportedLines(clips, lines, drafted).clips;
}

QList<CaptionDraftSegment> takingClipsOfImportedLines(
    QList<CaptionDraftSegment> segments, const ClipList& clips, const QSet<QUuid>& drafted)
{
    QList<ParsedCaption> lines;
    lines.reserve(segments.size());
    for (const CaptionDraftSegment& s : std::as_const(segments))
        lines.append({ s.startTime.value_or(0), s.endTime.value_or(s.startTime.value_or(0)), s.text });
    const ImportedLines made = pairImportedLines(clips, lines, drafted);
    for (qsizetype n = 0; n < segments.size(); ++n) {
        CaptionDraftSegment& s = segments[n];
        s.clips = made.clips[n];
        if (made.shown[size_t(n)] < 0)
            continue;
        const ClipEntry& clip = clips[made.shown[size_t(n)]];
        s.id = clip.id;
        s.text = clip.text;
        s.startTime = clip.startTime;
        s.endTime = clip.endTime;
    }
    qsizetype n = 0;
    segments.removeIf([&](const CaptionDraftSegment&) { return made.leaves[size_t(n++)]; });
    return CaptionEditorDraftRules::sortedByPlaybackTime(std::move(segments));
}

QList<CaptionDraftSegment> takingClipsOfLines(QList<CaptionDraftSegment> segments, const ClipList& clips)
{
    QList<ParsedCaption> lines;
    lines.reserve(segments.size());
    for (const CaptionDraftSegment& s : std::as_const(segments))
        lines.append({ s.startTime.value_or(0), s.endTime.value_or(s.startTime.value_or(0)), s.text });
    const QList<QUuid> own = clipsOfLines(clips, lines);
    t_linesPaired += quint64(lines.size());
    // The clips made by hand, found by id once for all lines.
    QHash<QUuid, const ClipEntry*> handMade;
    for (const ClipEntry& clip : clips)
        if (!clip.captionType)
            handMade.insert(clip.id, &clip);
    // A clip made by hand that stands for several lines (merged in the clip list) shows once, as it
    // is, on the first of them: its text holds the others'.
    QSet<QUuid> shown;
    std::vector<bool> drop(size_t(segments.size()), false);
    for (qsizetype n = 0; n < segments.size(); ++n) {
        if (own[n].isNull())
            continue;
        CaptionDraftSegment& s = segments[n];
        s.clips = { own[n] };
        const ClipEntry* const found = handMade.value(own[n]);
        if (!found)
            continue;
        if (shown.contains(own[n])) {
            drop[size_t(n)] = true;
            continue;
        }
        shown.insert(own[n]);
        const ClipEntry& clip = *found;
        s.id = clip.id;
        s.text = clip.text;
        s.startTime = clip.startTime;
        s.endTime = clip.endTime;
    }
    qsizetype n = 0;
    segments.removeIf([&](const CaptionDraftSegment&) { return drop[size_t(n++)]; });
    return CaptionEditorDraftRules::sortedByPlaybackTime(std::move(segments));
}

namespace {

// The learner's own work on a clip, without its line, times or dates.
void takeOwnWork(ClipEntry& clip, const ClipEntry& from)
{
    clip.status = from.status;
    clip.loopCount = from.loopCount;
    clip.lastStudiedAt = from.lastStudiedAt;
    clip.translation = from.translation;
    clip.note = from.note;
    clip.learningAnalyses = from.learningAnalyses;
    clip.updatedAt = std::max(clip.updatedAt, from.updatedAt);
}

} // namespace

ChangesMeanwhile applyChangesMeanwhile(
    ClipList& result, const ClipList& current, const QSet<QUuid>& changed, const QSet<QUuid>& split, Folds& folds)
{
    ChangesMeanwhile changes;
    if (changed.isEmpty())
        return changes;
    // A clip that took in others is worked out again from all of them when the learner changed any.
    QSet<QUuid> involved = changed;
    QSet<QUuid> refolded;
    for (auto it = folds.cbegin(); it != folds.cend(); ++it) {
        const bool touched = changed.contains(it.key())
            || std::any_of(it->cbegin(), it->cend(), [&](const QUuid& id) { return changed.contains(id); });
        if (!touched)
            continue;
        refolded.insert(it.key());
        involved.insert(it.key());
        for (const QUuid& id : *it)
            involved.insert(id);
    }
    QHash<QUuid, const ClipEntry*> now;
    for (const ClipEntry& clip : current)
        if (involved.contains(clip.id))
            now.insert(clip.id, &clip);
    QSet<QUuid> seen;
    const auto drop = [&](qsizetype n) {
        if (changes.dropped.empty())
            changes.dropped.resize(size_t(result.size()), false);
        changes.dropped[size_t(n)] = true;
    };
    for (qsizetype n = 0; n < result.size(); ++n) {
        const QUuid id = result.at(n).id;
        if (refolded.contains(id)) {
            ClipEntry& clip = result[n];
            seen.insert(id);
            const ClipEntry* own = now.value(id);
            const bool left = changed.contains(id) && (!own || split.contains(id));
            if (left && own)
                changes.joining.append(*own); // the pieces of its split
            QList<QUuid> absorbed = folds.take(id);
            QList<const ClipEntry*> still;
            for (const QUuid& other : absorbed)
                if (const ClipEntry* learner = now.value(other); learner && !split.contains(other))
                    still.append(learner);
            if (left) {
                if (still.isEmpty()) {
                    drop(n);
                    continue;
                }
                // Its line goes on with the first clip it took in that the learner kept.
                const ClipEntry* carrier = still.takeFirst();
                clip.id = carrier->id;
                clip.createdAt = carrier->createdAt;
                own = carrier;
                seen.insert(carrier->id);
            }
            if (own) {
                takeOwnWork(clip, *own);
            } else {
                // A line no old clip paired with: its clip starts with no work of its own.
                ClipEntry fresh;
                fresh.updatedAt = clip.updatedAt;
                takeOwnWork(clip, fresh);
            }
            QList<QUuid> stillIDs;
            for (const ClipEntry* learner : std::as_const(still)) {
                ClipMerge::takeWork(clip, *learner);
                clip.updatedAt = std::max(clip.updatedAt, learner->updatedAt);
                seen.insert(learner->id);
                stillIDs.append(learner->id);
            }
            if (!stillIDs.isEmpty())
                folds.insert(clip.id, stillIDs);
            continue;
        }
        if (!changed.contains(id))
            continue;
        ClipEntry& clip = result[n];
        seen.insert(clip.id);
        const ClipEntry* learner = now.value(clip.id);
        const bool handMade = !clip.captionType;
        if (!learner || split.contains(clip.id) || (handMade && learner->startTime != clip.startTime)) {
            // Deleted, split, or made by hand and moved: it leaves this place (its line with it).
            drop(n);
            if (learner)
                changes.joining.append(*learner);
            continue;
        }
        if (handMade) {
            const qint64 index = clip.index;
            clip = *learner;
            clip.index = index;
            continue;
        }
        takeOwnWork(clip, *learner);
    }
    // Made by hand meanwhile, or the new piece of a split.
    for (auto it = now.cbegin(); it != now.cend(); ++it)
        if (changed.contains(it.key()) && !seen.contains(it.key())
            && (!it.value()->captionType || split.contains(it.key())))
            changes.joining.append(*it.value());
    return changes;
}

ClipList beforeReshaping(const ClipList& clips, const QList<ClipEntry>& before, const QSet<QUuid>& pieces)
{
    if (before.isEmpty() && pieces.isEmpty())
        return clips;
    QList<ClipEntry> list;
    list.reserve(clips.size() + before.size());
    for (const ClipEntry& clip : clips)
        if (!pieces.contains(clip.id))
            list.append(clip);
    list.append(before);
    std::stable_sort(
        list.begin(), list.end(), [](const ClipEntry& a, const ClipEntry& b) { return a.startTime < b.startTime; });
    return ClipList(std::move(list));
}

ClipList withChangesMeanwhile(const ClipList& rebuilt, ChangesMeanwhile changes, const QUuid& projectID)
{
    QList<ClipEntry> result = rebuilt.toList();
    std::stable_sort(changes.joining.begin(), changes.joining.end(),
        [](const ClipEntry& a, const ClipEntry& b) { return a.startTime < b.startTime; });
    QList<ClipEntry> merged;
    merged.reserve(result.size() + changes.joining.size());
    ClipEntry* const rows = result.data();
    ClipEntry* const joining = changes.joining.data();
    qsizetype next = 0;
    for (qsizetype n = 0; n < result.size(); ++n) {
        if (!changes.dropped.empty() && changes.dropped[size_t(n)])
            continue;
        while (next < changes.joining.size() && joining[next].startTime < rows[n].startTime)
            merged.append(std::move(joining[next++]));
        merged.append(std::move(rows[n]));
    }
    while (next < changes.joining.size())
        merged.append(std::move(joining[next++]));
    ClipEntry* const out = merged.data();
    for (qsizetype n = 0; n < merged.size(); ++n) {
        out[n].index = n + 1;
        out[n].projectId = projectID;
    }
    return ClipList(std::move(merged));
}

quint64 rebuildsOnThisThread()
{
    return t_rebuilds;
}

quint64 linesPairedOnThisThread()
{
    return t_linesPaired;
}

} // namespace lumaro::ClipRebuild
