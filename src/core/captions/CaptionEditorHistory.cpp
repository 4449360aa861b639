/*
 * Keeps two snapshot stacks. record pushes a snapshot and empties redo, while undo and redo each
 * pop one stack and push the caller's current state onto the other, so alternating calls walk back
 * and forth. Only the undo stack is capped, and its oldest entries are dropped first. The take
 * methods rewrite clip ids inside every stored snapshot, so that restoring an older state refers
 * to the clips a save produced. The static forms apply the same rewrite to one draft.
 */
#include "captions/CaptionEditorHistory.h"

#include <algorithm>

namespace lumaro {

// Drops the oldest entries from the front until the stack holds m_capacity.
void CaptionEditorHistory::trimUndoStack()
{
    if (m_undoStack.size() > m_capacity)
        m_undoStack.remove(0, m_undoStack.size() - m_capacity);
}

void CaptionEditorHistory::record(const CaptionEditorSnapshot& snapshot)
{
    if (!m_undoStack.isEmpty() && m_undoStack.last() == snapshot)
        return;
    m_undoStack.append(snapshot);
    trimUndoStack();
    // A new record means the redo states no longer follow from the current one, so they are
    // cleared.
    m_redoStack.clear();
}

std::optional<CaptionEditorSnapshot> CaptionEditorHistory::undo(const CaptionEditorSnapshot& current)
{
    if (m_undoStack.isEmpty())
        return std::nullopt;
    // The popped snapshot is handed back for the caller to apply. The current state goes onto redo
    // unless it equals the top of redo, and redo is not capped here.
    CaptionEditorSnapshot result = m_undoStack.takeLast();
    if (m_redoStack.isEmpty() || !(m_redoStack.last() == current))
        m_redoStack.append(current);
    return result;
}

std::optional<CaptionEditorSnapshot> CaptionEditorHistory::redo(const CaptionEditorSnapshot& current)
{
    if (m_redoStack.isEmpty())
        return std::nullopt;
    CaptionEditorSnapshot result = m_redoStack.takeLast();
    // Mirrors undo, and trims because this push can exceed the capacity.
    if (m_undoStack.isEmpty() || !(m_undoStack.last() == current)) {
        m_undoStack.append(current);
        trimUndoStack();
    }
    return result;
}

void CaptionEditorHistory::takeSavedLines(const QHash<QUuid, SavedLine>& lines)
{
    if (lines.isEmpty())
        return;
    // Only segments whose clip list equals was exactly, in order, are rewritten. One edited since,
    // with other clips, keeps them.
    for (QList<CaptionEditorSnapshot>* stack : { &m_undoStack, &m_redoStack })
        for (CaptionEditorSnapshot& snapshot : *stack)
            for (CaptionDraftSegment& segment : snapshot.segments)
                if (const auto line = lines.constFind(segment.id); line != lines.cend() && segment.clips == line->was)
                    segment.clips = line->now;
}

void CaptionEditorHistory::takeSavedFolds(const QList<SavedFold>& folds)
{
    if (folds.isEmpty())
        return;
    for (QList<CaptionEditorSnapshot>* stack : { &m_undoStack, &m_redoStack })
        for (CaptionEditorSnapshot& snapshot : *stack)
            foldSavedClips(snapshot.segments, folds);
}

void CaptionEditorHistory::foldSavedClips(QList<CaptionDraftSegment>& segments, const QList<SavedFold>& folds)
{
    if (folds.isEmpty())
        return;
    // targets gathers every into clip so that one pass can record the first segment, by position,
    // holding each.
    QSet<QUuid> targets;
    for (const SavedFold& fold : folds)
        targets.insert(fold.into);
    QSet<QUuid> lines;
    QHash<QUuid, qsizetype> firstLineOf;
    lines.reserve(segments.size());
    for (qsizetype n = 0; n < segments.size(); ++n) {
        const CaptionDraftSegment& segment = segments[n];
        lines.insert(segment.id);
        for (const QUuid& clip : segment.clips)
            if (targets.contains(clip) && !firstLineOf.contains(clip))
                firstLineOf.insert(clip, n);
    }
    for (const SavedFold& fold : folds) {
        const auto line = firstLineOf.constFind(fold.into);
        // A fold is skipped when its own line exists in this state or no line holds into. The clip
        // is appended at most once.
        if (lines.contains(fold.line) || line == firstLineOf.cend())
            continue;
        QList<QUuid>& clips = segments[*line].clips;
        if (!clips.contains(fold.clip))
            clips.append(fold.clip);
    }
}

void CaptionEditorHistory::takeHalvesBack(const QHash<QUuid, QUuid>& into)
{
    if (into.isEmpty())
        return;
    for (QList<CaptionEditorSnapshot>* stack : { &m_undoStack, &m_redoStack })
        for (CaptionEditorSnapshot& snapshot : *stack)
            takeHalvesBack(snapshot.segments, into);
}

void CaptionEditorHistory::takeHalvesBack(QList<CaptionDraftSegment>& segments, const QHash<QUuid, QUuid>& into)
{
    if (into.isEmpty())
        return;
    for (qsizetype n = 0; n < segments.size(); ++n) {
        // Read through const: a state no half is in is shared, not copied.
        const QList<QUuid>& clips = std::as_const(segments)[n].clips;
        if (std::none_of(clips.cbegin(), clips.cend(), [&](const QUuid& id) { return into.contains(id); }))
            continue;
        QList<QUuid> now;
        now.reserve(clips.size());
        // Example: clips [h, s] with h mapped to s become [s]. Mapped ids are deduplicated in
        // first-seen order.
        for (const QUuid& id : clips) {
            const QUuid clip = into.value(id, id);
            if (!now.contains(clip))
                now.append(clip);
        }
        segments[n].clips = std::move(now);
    }
}

} // namespace lumaro
