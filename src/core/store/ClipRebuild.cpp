#include "store/ClipRebuild.h"

#include <QHash>
#include <QSet>

#include <algorithm>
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

double overlap(const ClipLine& a, const ClipLine& b)
{
    return std::min(a.endTime, b.endTime) - std::max(a.startTime, b.startTime);
}

} // namespace

QList<ClipLine> cutLines(QList<ParsedCaption> lines)
{
    std::stable_sort(lines.begin(), lines.end(),
        [](const ParsedCaption& a, const ParsedCaption& b) { return a.startTime < b.startTime; });
    QList<ClipLine> clips;
    clips.reserve(lines.size());
    for (const ParsedCaption& line : lines) {
        const double start = std::max(0.0, line.startTime - 1.0);
        clips.append({ line.text, start, std::max(line.endTime + 1.0, start + 0.05) });
    }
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

QList<ClipEntry> rebuilt(const ClipList& oldClips, const QList<ClipLine>& newClips,
    const QList<qsizetype>& matches, const QUuid& projectID, CaptionFileType type, const QDateTime& now)
{
    ++t_rebuilds;
    QList<ClipEntry> clips;
    clips.reserve(newClips.size());
    for (qsizetype n = 0; n < newClips.size(); ++n) {
        const ClipLine& line = newClips[n];
        const qsizetype from = n < matches.size() ? matches[n] : -1;
        ClipEntry clip;
        if (from >= 0 && from < oldClips.size()) {
            clip = oldClips[from];
            if (clip.text != line.text || clip.startTime != line.startTime || clip.endTime != line.endTime
                || clip.captionType != type)
                clip.updatedAt = now;
        } else {
            clip.id = QUuid::createUuid();
            clip.status = ClipStatus::new_;
            clip.createdAt = now;
            clip.updatedAt = now;
        }
        clip.projectId = projectID;
        clip.index = n + 1;
        clip.startTime = line.startTime;
        clip.endTime = line.endTime;
        clip.text = line.text;
        clip.captionType = type;
        clips.append(std::move(clip));
    }
    const auto handMade = std::count_if(
        oldClips.cbegin(), oldClips.cend(), [](const ClipEntry& clip) { return !clip.captionType; });
    if (handMade == 0)
        return clips;
    clips.reserve(clips.size() + handMade);
    for (const ClipEntry& clip : oldClips)
        if (!clip.captionType)
            clips.append(clip);
    std::stable_sort(clips.begin(), clips.end(),
        [](const ClipEntry& a, const ClipEntry& b) { return a.startTime < b.startTime; });
    for (qsizetype n = 0; n < clips.size(); ++n) {
        clips[n].index = n + 1;
        clips[n].projectId = projectID;
    }
    return clips;
}

QList<ClipEntry> takingDraftLines(const ClipList& clips, const QList<ClipLine>& lines,
    const ClipDraftLines& draft, const QUuid& projectID, CaptionFileType type, const QDateTime& now)
{
    const QSet<QUuid> drafted(draft.clips.cbegin(), draft.clips.cend());
    const bool paired = lines.size() == draft.lineClips.size();
    QHash<QUuid, qsizetype> lineOf;
    if (paired)
        for (qsizetype n = 0; n < lines.size(); ++n)
            if (!draft.lineClips[n].isNull() && drafted.contains(draft.lineClips[n]))
                lineOf.insert(draft.lineClips[n], n);
    // Each clip with its place among equal start times: a line's place in the text, else its own.
    std::vector<std::pair<ClipEntry, qsizetype>> kept;
    kept.reserve(size_t(clips.size()));
    for (qsizetype n = 0; n < clips.size(); ++n) {
        const ClipEntry& old = clips[n];
        if (!drafted.contains(old.id)) {
            kept.emplace_back(old, n);
            continue;
        }
        ClipEntry clip = old;
        qsizetype place = n;
        if (paired) {
            const auto at = lineOf.constFind(clip.id);
            if (at == lineOf.cend())
                continue; // its line was deleted in the editor
            const ClipLine& line = lines[*at];
            if (clip.text != line.text || clip.startTime != line.startTime || clip.endTime != line.endTime)
                clip.updatedAt = now;
            clip.text = line.text;
            clip.startTime = line.startTime;
            clip.endTime = line.endTime;
            place = *at;
        }
        if (clip.captionType != type)
            clip.updatedAt = now;
        clip.captionType = type;
        kept.emplace_back(std::move(clip), place);
    }
    std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) {
        if (a.first.startTime != b.first.startTime)
            return a.first.startTime < b.first.startTime;
        return a.second < b.second;
    });
    QList<ClipEntry> result;
    result.reserve(qsizetype(kept.size()));
    for (auto& entry : kept)
        result.append(std::move(entry.first));
    for (qsizetype n = 0; n < result.size(); ++n) {
        result[n].index = n + 1;
        result[n].projectId = projectID;
    }
    return result;
}

quint64 rebuildsOnThisThread()
{
    return t_rebuilds;
}

} // namespace lumaro::ClipRebuild
