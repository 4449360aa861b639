// Clip editing of the store: manual clips, edits, marks, passes, delete, merge and split.
#include "store/ProjectStore.h"

#include "model/ClipMerge.h"
#include "store/ProjectStoreMediaImport.h"
#include "support/Text.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace lumaro {

namespace {

// The shortest length a clip may have, in the same units as its start and end times.
constexpr double kShortestClip = 0.05;

// Returns the trimmed text, or the fallback when nothing is left after trimming.
QString cleanedText(const QString& text, const QString& fallback)
{
    const QString t = trimmed(text);
    return t.isEmpty() ? fallback : t;
}

QStringList words(const QString& text)
{
    // Built once. The Unicode option lets \s match Unicode whitespace, not only ASCII.
    static const QRegularExpression whitespace(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    return text.split(whitespace, Qt::SkipEmptyParts);
}

// The text is split at its middle word, and an odd word goes to the second half: "a b c" gives "a"
// and "b c". Words are rejoined with single spaces. With fewer than two words, both halves are the
// whole text.
std::pair<QString, QString> splitText(const QString& text)
{
    const QStringList w = words(text);
    if (w.size() < 2)
        return { text, text };
    const qsizetype h = w.size() / 2;
    return { w.mid(0, h).join(u' '), w.mid(h).join(u' ') };
}

// Times typed or computed: a negative or non-finite start is 0; an end not at least the shortest
// clip after it becomes start + 0.05.
std::pair<double, double> clampedTimes(double start, double end)
{
    const double s = std::isfinite(start) && start >= 0 ? start : 0.0;
    const double minimumEnd = s + kShortestClip;
    // For example, (2, 2.03) gives (2, 2.05), and (NaN, 3) gives (0, 3).
    const double e = std::isfinite(end) && end > minimumEnd ? end : minimumEnd;
    return { s, e };
}

// Indices are 1-based positions in the list, and every clip is stamped with its project's id.
void reindexClips(ClipProject& project)
{
    // Clips already in place are only read: their blocks stay shared.
    for (qsizetype i = 0; i < project.clips.size(); ++i) {
        const ClipEntry& c = project.clips.at(i);
        if (c.index == i + 1 && c.projectId == project.id)
            continue;
        ClipEntry& changed = project.clips[i];
        changed.index = i + 1;
        changed.projectId = project.id;
    }
}

void sortClips(ClipList& clips)
{
    const auto before = [](const ClipEntry& a, const ClipEntry& b) {
        if (a.startTime != b.startTime)
            return a.startTime < b.startTime;
        return a.index < b.index;
    };
    // An already sorted list is left untouched, so no copy is made.
    if (std::is_sorted(clips.cbegin(), clips.cend(), before))
        return;
    QList<ClipEntry> sorted = clips.toList();
    std::stable_sort(sorted.begin(), sorted.end(), before);
    clips = std::move(sorted);
}

} // namespace

// Makes the file-local reindexing available outside this file.
void reindexProjectClips(ClipProject& project)
{
    reindexClips(project);
}

std::optional<QUuid> ProjectStore::addManualClip(const QUuid& projectID, double startTime, double endTime,
    const QString& text, const QString& translation, const QString& note, ClipStatus status)
{
    // This stays nullopt if the lambda never runs.
    std::optional<QUuid> added;
    mutateProject(projectID, [&](ClipProject& p) {
        const auto [start, end] = clampedTimes(startTime, endTime);
        ClipEntry clip;
        clip.id = QUuid::createUuid();
        clip.projectId = p.id;
        // This index is provisional. The sort and reindex below give the clip its place by start
        // time.
        clip.index = p.clips.size() + 1;
        clip.startTime = start;
        clip.endTime = end;
        clip.text = cleanedText(text, QStringLiteral("Manual clip"));
        clip.translation = trimmed(translation);
        clip.note = trimmed(note);
        clip.status = status;
        clip.createdAt = now();
        clip.updatedAt = now();
        p.clips.append(clip);
        // A project whose captions are being processed (or about to be) shows so until the run
        // lands; one shown processing for its media copy is completed if the copy ends without a run.
        const bool completesWithoutCaptions = !p.captionFilePath;
        // The state to restore if the caption import fails becomes completed only when all of
        // these hold: the project was neither processing nor ready to process before the import,
        // it has no caption file, and its media file exists on disk.
        if (const auto captions = m_captionImports.find(p.id); captions != m_captionImports.end()
            && captions->statusBefore != ProcessStatus::processing
            && captions->statusBefore != ProcessStatus::readyToProcess && completesWithoutCaptions && p.mediaFilePath
            && QFileInfo::exists(*p.mediaFilePath)) {
            // Should the caption file fail its check, the project is as Add Clip leaves it.
            captions->statusBefore = ProcessStatus::completed;
            captions->errorBefore.reset();
        }
        // If a media import is under way, its restore state becomes completed. If only a caption
        // import is under way, the status is left alone. Otherwise the project completes, unless a
        // processing run is active or it is ready to process.
        if (const auto import = m_mediaImports.find(p.id); import != m_mediaImports.end()) {
            import->statusBefore = ProcessStatus::completed;
            import->errorBefore.reset();
        } else if (m_captionImports.contains(p.id)) {
            // Shown processing until the run lands.
        } else if (!m_processingRuns.contains(p.id) && p.processStatus != ProcessStatus::readyToProcess) {
            p.processStatus = ProcessStatus::completed;
            p.processError.reset();
        }
        sortClips(p.clips);
        reindexClips(p);
        added = clip.id;
        noteClipsChanged(p.id, { clip.id });
    });
    return added;
}

void ProjectStore::updateClip(const QUuid& clipID, const QUuid& projectID, double startTime, double endTime,
    const QString& text, const QString& translation, const QString& note, ClipStatus status)
{
    mutateProject(projectID, [&](ClipProject& p) {
        const qsizetype i = p.clips.indexOfId(clipID);
        if (i < 0)
            return;
        // Times are clamped and the list is re-sorted, because the edited start may move the clip.
        const auto [start, end] = clampedTimes(startTime, endTime);
        ClipEntry& clip = p.clips[i];
        clip.startTime = start;
        clip.endTime = end;
        // Text that is blank after trimming becomes "Untitled clip". An unknown clip id leaves the
        // project unchanged.
        clip.text = cleanedText(text, QStringLiteral("Untitled clip"));
        clip.translation = trimmed(translation);
        clip.note = trimmed(note);
        clip.status = status;
        clip.updatedAt = now();
        sortClips(p.clips);
        reindexClips(p);
        noteClipsChanged(p.id, { clipID });
    });
}

void ProjectStore::markClip(const QUuid& clipID, const QUuid& projectID, ClipStatus status)
{
    mutateProject(projectID, [&](ClipProject& p) {
        const qsizetype i = p.clips.indexOfId(clipID);
        if (i < 0)
            return;
        const QDateTime t = now();
        ClipEntry& clip = p.clips[i];
        clip.status = status;
        clip.lastStudiedAt = t;
        clip.updatedAt = t;
        p.lastStudiedAt = t;
    }, clipID);
}

void ProjectStore::recordLumaro(const QUuid& clipID, const QUuid& projectID)
{
    mutateProject(projectID, [&](ClipProject& p) {
        const qsizetype i = p.clips.indexOfId(clipID);
        if (i < 0)
            return;
        const QDateTime t = now();
        ClipEntry& clip = p.clips[i];
        // Each call adds one loop and stamps both the clip and the project as studied now.
        clip.loopCount += 1;
        clip.lastStudiedAt = t;
        clip.updatedAt = t;
        p.lastStudiedAt = t;
    }, clipID);
}

void ProjectStore::deleteClip(const QUuid& clipID, const QUuid& projectID)
{
    mutateProject(projectID, [&](ClipProject& p) {
        if (const qsizetype i = p.clips.indexOfId(clipID); i >= 0)
            noteClipReshaped(p.id, p.clips.at(i), {});
        p.clips.removeIf([&](const ClipEntry& c) { return c.id == clipID; });
        reindexClips(p);
        noteClipsChanged(p.id, { clipID });
        // A media-only project left with no clips goes back to not ready.
        if (p.clips.isEmpty() && p.mediaFilePath && QFileInfo::exists(*p.mediaFilePath) && !p.captionFilePath)
            p.processStatus = ProcessStatus::notReady;
    });
}

void ProjectStore::mergeClipWithNext(const QUuid& clipID, const QUuid& projectID)
{
    mutateProject(projectID, [&](ClipProject& p) {
        const qsizetype i = p.clips.indexOfId(clipID);
        if (i < 0 || i + 1 >= p.clips.size())
            return;
        // A copy, because removing the next clip would leave a reference dangling.
        const ClipEntry next = p.clips[i + 1];
        ClipEntry& clip = p.clips[i];
        // The merged clip keeps its own start and takes the later of the two ends.
        clip.endTime = std::max(clip.endTime, next.endTime);
        QStringList texts;
        // Blank texts are dropped, so " hi " merged with "" gives "hi", not "hi ".
        for (const QString& t : { trimmed(clip.text), trimmed(next.text) })
            if (!t.isEmpty())
                texts.append(t);
        clip.text = texts.join(u' ');
        ClipMerge::takeWork(clip, next);
        clip.updatedAt = now();
        p.clips.removeAt(i + 1);
        reindexClips(p);
        noteClipsChanged(p.id, { clipID, next.id });
    });
}

void ProjectStore::splitClip(const QUuid& clipID, const QUuid& projectID)
{
    mutateProject(projectID, [&](ClipProject& p) {
        const qsizetype i = p.clips.indexOfId(clipID);
        if (i < 0)
            return;
        const double start = p.clips[i].startTime;
        const double end = p.clips[i].endTime;
        double m = start + kShortestClip;
        // For 2.0–3.0, half the length is 0.5, so the split falls at 2.5. For 1.0–1.08, half is
        // only 0.04, so the split falls at 1.05, and the pieces are 1.0–1.05 and 1.05–1.08.
        if (end - start >= 0 && (end - start) / 2 >= kShortestClip)
            m = start + (end - start) / 2;
        // For 1.0–1.04, the split point 1.05 is not before the end, so the clip stays whole.
        if (!(m < end))
            return;
        const auto [first, second] = splitText(p.clips[i].text);
        // The clip as it was before the split, kept for the reshape note.
        const ClipEntry before = p.clips.at(i);
        ClipEntry& clip = p.clips[i];
        clip.endTime = m;
        clip.text = first;
        clip.updatedAt = now();

        // The new part is derived from the already shortened first half, then given its own times
        // and text. Its index is fixed by the reindex below.
        ClipEntry part = ClipMerge::splitHalf(clip, now());
        part.projectId = p.id;
        part.index = clip.index + 1;
        part.startTime = m;
        part.endTime = end;
        part.text = second;
        p.clips.insert(i + 1, part);
        reindexClips(p);
        noteClipReshaped(p.id, before, { clipID, part.id });
    });
}

} // namespace lumaro
