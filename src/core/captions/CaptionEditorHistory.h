#pragma once

#include "captions/CaptionDraftSegment.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QUuid>
#include <optional>

namespace lumaro {

// One state of the caption editor: the draft and its selection (the anchor is not part of it).
struct CaptionEditorSnapshot {
    QList<CaptionDraftSegment> segments;
    std::optional<QUuid> selectedSegmentID;
    QSet<QUuid> selectedSegmentIDs;

    bool operator==(const CaptionEditorSnapshot&) const = default;
};

// Undo and redo of one editor window: two stacks of snapshots, oldest first. A plain value; the owner
// writes it back after each mutating call. Equal neighbours are never stacked twice.
class CaptionEditorHistory {
public:
    static constexpr qsizetype defaultCapacity = 100;

    explicit CaptionEditorHistory(qsizetype capacity = defaultCapacity)
        : m_capacity(capacity)
    {
    }

    void record(const CaptionEditorSnapshot& snapshot);
    std::optional<CaptionEditorSnapshot> undo(const CaptionEditorSnapshot& current);
    std::optional<CaptionEditorSnapshot> redo(const CaptionEditorSnapshot& current);

    // Each line of every recorded state that stood for `was` under the line id stands for `now`
    // instead (what a save made of it: a line added or split off has its own clip from then on).
    struct SavedLine {
        QList<QUuid> was;
        QList<QUuid> now;
    };
    void takeSavedLines(const QHash<QUuid, SavedLine>& lines);

    // A clip a save made for the line `line` (a split half, a line brought back) that goes back
    // into `into` where that line is not: in each recorded state without the line, the first line
    // that stands for `into` stands for `clip` too, so a save of that state folds it in.
    struct SavedFold {
        QUuid line;
        QUuid clip;
        QUuid into;
    };
    void takeSavedFolds(const QList<SavedFold>& folds);
    // The same for one state: the draft as it is now, when it changed while the save was written.
    static void foldSavedClips(QList<CaptionDraftSegment>& segments, const QList<SavedFold>& folds);

    // Split halves a save folded back into their source (by half, the clip it went into): each line
    // of every recorded state that stands for such a half stands for its source instead (once), as
    // the editor's Split makes a half, so a redone split is a split again at the next save.
    void takeHalvesBack(const QHash<QUuid, QUuid>& into);
    static void takeHalvesBack(QList<CaptionDraftSegment>& segments, const QHash<QUuid, QUuid>& into);

    bool canUndo() const { return !m_undoStack.isEmpty(); }
    bool canRedo() const { return !m_redoStack.isEmpty(); }
    qsizetype capacity() const { return m_capacity; }
    const QList<CaptionEditorSnapshot>& undoStack() const { return m_undoStack; }
    const QList<CaptionEditorSnapshot>& redoStack() const { return m_redoStack; }

private:
    void trimUndoStack();

    QList<CaptionEditorSnapshot> m_undoStack;
    QList<CaptionEditorSnapshot> m_redoStack;
    qsizetype m_capacity;
};

} // namespace lumaro
