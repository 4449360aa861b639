#include "captions/CaptionEditorHistory.h"
#include "support/CaptionDraftBuilder.h"

#include <QTest>

using namespace lumaro;
using namespace lumaro::testing;

namespace {

// Snapshot number n: a one-caption draft whose text is "n".
CaptionEditorSnapshot snap(int n)
{
    CaptionEditorSnapshot s;
    s.segments = draft("0-1");
    s.segments[0].text = QString::number(n);
    return s;
}

int numberOf(const std::optional<CaptionEditorSnapshot>& s)
{
    return s ? s->segments[0].text.toInt() : -1;
}

QList<int> numbers(const QList<CaptionEditorSnapshot>& stack)
{
    QList<int> out;
    for (const auto& s : stack)
        out << s.segments[0].text.toInt();
    return out;
}

} // namespace

class TestCaptionEditorHistory : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void newHistoryHasNothing()
    {
        CaptionEditorHistory h;
        QVERIFY(!h.canUndo() && !h.canRedo());
        QVERIFY(!h.undo(snap(1)));
        QVERIFY(!h.redo(snap(1)));
        QVERIFY(!h.canRedo()); // a failed undo stacks nothing
    }

    void recordSkipsEqualNeighbourAndKeepsRedo()
    {
        CaptionEditorHistory h;
        h.record(snap(1));
        h.record(snap(1));
        QCOMPARE(numbers(h.undoStack()), QList<int>({ 1 }));

        h.record(snap(2));
        QCOMPARE(numberOf(h.undo(snap(3))), 2);
        h.record(snap(1)); // equal to the top: no change, redo kept
        QCOMPARE(numbers(h.redoStack()), QList<int>({ 3 }));
        h.record(snap(4));
        QVERIFY(!h.canRedo());
    }

    void selectionIsPartOfTheSnapshot()
    {
        CaptionEditorHistory h;
        CaptionEditorSnapshot a = snap(1);
        CaptionEditorSnapshot b = a;
        b.selectedSegmentID = draftID(1);
        b.selectedSegmentIDs = { draftID(1) };
        h.record(a);
        h.record(b);
        QCOMPARE(h.undoStack().size(), 2);
    }

    void undoRedoRoundTrip()
    {
        CaptionEditorHistory h;
        h.record(snap(1));
        QCOMPARE(numberOf(h.undo(snap(2))), 1);
        QVERIFY(h.undoStack().isEmpty());
        QCOMPARE(numbers(h.redoStack()), QList<int>({ 2 }));
        QCOMPARE(numberOf(h.redo(snap(1))), 2);
        QCOMPARE(numbers(h.undoStack()), QList<int>({ 1 }));
        QVERIFY(h.redoStack().isEmpty());
    }

    void undoDoesNotDuplicateRedoTop()
    {
        CaptionEditorHistory h;
        h.record(snap(1));
        h.record(snap(2));
        h.undo(snap(3));
        h.redo(snap(2)); // redo stack empty again, undo [1, 2]
        h.record(snap(5)); // clears redo
        h.undo(snap(9));
        QCOMPARE(numbers(h.redoStack()), QList<int>({ 9 }));
        h.redo(snap(5));
        h.undo(snap(9));
        QCOMPARE(numbers(h.redoStack()), QList<int>({ 9 }));
        QCOMPARE(numberOf(h.undo(snap(9))), 2); // 9 equals the redo top: not stacked twice
        QCOMPARE(numbers(h.redoStack()), QList<int>({ 9 }));
    }

    void capacityKeepsTheNewest()
    {
        CaptionEditorHistory h;
        for (int i = 1; i <= 101; ++i)
            h.record(snap(i));
        QCOMPARE(h.undoStack().size(), 100);
        QCOMPARE(numberOf(h.undoStack().first()), 2);
    }

    // A clip a save made for a line goes, in every recorded state without that line, to the first
    // line there that stands for the clip it came from; states with the line, or without such a
    // line, stay as they were.
    void aSavedFoldReachesOnlyStatesWithoutItsLine()
    {
        const QUuid a = QUuid::createUuid(), half = QUuid::createUuid(), other = QUuid::createUuid();
        const auto state = [](const QList<QList<QUuid>>& clips) {
            CaptionEditorSnapshot s;
            s.segments = draft(QStringLiteral("0-1 1-2 2-3").section(u' ', 0, int(clips.size()) - 1));
            for (qsizetype n = 0; n < clips.size(); ++n)
                s.segments[n].clips = clips[n];
            return s;
        };
        CaptionEditorHistory h;
        // Without line 2: lines 1 and 3 both stand for a.
        CaptionEditorSnapshot withoutLine2 = state({ { a }, { a } });
        withoutLine2.segments[1].id = draftID(3);
        // Without line 2 and without a line of a.
        const CaptionEditorSnapshot unrelated = state({ { other } });
        h.record(withoutLine2);
        h.record(unrelated);
        h.record(state({ { a }, { half } }));
        // The redo stack holds a state with line 2.
        QVERIFY(h.undo(state({ { a }, { half }, {} })));

        h.takeSavedFolds({ { draftID(2), half, a } });
        QCOMPARE(h.undoStack()[0].segments[0].clips, QList<QUuid>({ a, half }));
        QCOMPARE(h.undoStack()[0].segments[1].clips, QList<QUuid>({ a }));
        QCOMPARE(h.undoStack()[1], unrelated);
        QCOMPARE(h.redoStack()[0].segments[1].clips, QList<QUuid>({ half }));
        // Taken once.
        h.takeSavedFolds({ { draftID(2), half, a } });
        QCOMPARE(h.undoStack()[0].segments[0].clips, QList<QUuid>({ a, half }));
    }
};

QTEST_GUILESS_MAIN(TestCaptionEditorHistory)
#include "tst_caption_editor_history.moc"
