/*
 * Table-driven checks of the caption editor's selection rules: clicks with modifiers, keyboard
 * extension and select-all, marquee, normalisation of a changed set, moving a selected group along
 * the timeline, and where playback of a selection starts. Most cases run against the same ten
 * one-second captions, named by number so rows read as small integers, with 0 for no caption and
 * 40 for one that is not among the rows. Each selection rule returns a sync value whose primary,
 * anchor and set the tests turn back into numbers and compare, the set sorted.
 */
#include "captions/CaptionEditorSelectionRules.h"
#include "support/CaptionDraftBuilder.h"

#include <QTest>

using namespace lumaro;
using namespace lumaro::testing;
namespace Selection = lumaro::CaptionEditorSelectionRules;

using IdList = QList<int>;
// Registers the modifier flags with Qt's meta-type system, which QTest::addColumn and QFETCH need
// for a column of this type.
Q_DECLARE_METATYPE(Qt::KeyboardModifiers)

namespace {

// Ten contiguous one-second captions; the select-all rows show they come out numbered 1 to 10 in
// this order, which is the row order every selection rule is given.
const QList<CaptionDraftSegment> tenRows = draft("0-1 1-2 2-3 3-4 4-5 5-6 6-7 7-8 8-9 9-10");

// Maps caption numbers to their IDs; a duplicate number collapses into one entry.
QSet<QUuid> ids(const IdList& numbers)
{
    QSet<QUuid> set;
    for (int n : numbers)
        set.insert(draftID(n));
    return set;
}

std::optional<QUuid> optionalID(int n)
{
    // Zero stands for "no caption", matching the 0: none convention of the data columns; negative
    // numbers are treated the same way.
    return n > 0 ? std::optional<QUuid>(draftID(n)) : std::nullopt;
}

int numberOf(const std::optional<QUuid>& id)
{
    // Inverse of optionalID, so an absent ID compares as 0 against the expected columns.
    return id ? draftNumber(*id) : 0;
}

IdList sortedNumbers(const QSet<QUuid>& set)
{
    IdList out;
    for (const QUuid& id : set)
        out << draftNumber(id);
    // A QSet iterates in no defined order, so the numbers are sorted before being compared with
    // the ascending expected lists.
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

class TestCaptionEditorSelectionRules : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void clicks_data()
    {
        QTest::addColumn<int>("clicked");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<int>("primary"); // 0: none
        QTest::addColumn<IdList>("selected");
        QTest::addColumn<int>("expectedPrimary");
        QTest::addColumn<int>("expectedAnchor");
        QTest::addColumn<IdList>("expectedSet");
        // ControlModifier is what Qt reports for Command on macOS, hence the name cmd.
        const Qt::KeyboardModifiers none = Qt::NoModifier, shift = Qt::ShiftModifier, cmd = Qt::ControlModifier;
        // A plain click discards the old selection and makes the clicked caption primary, anchor
        // and only member.
        QTest::newRow("plain") << 4 << none << 2 << IdList { 2, 3 } << 4 << 4 << IdList { 4 };
        // Alt alone is expected to act like a plain click.
        QTest::newRow("alt ignored") << 4 << Qt::KeyboardModifiers(Qt::AltModifier) << 2 << IdList { 2 } << 4 << 4
                                     << IdList { 4 };
        // Shift ranges from the primary, which becomes the anchor, to the clicked caption; without
        // a primary, the next row expects the range to start at the lowest selected caption, 5 of
        // {5, 6}.
        QTest::newRow("shift after primary") << 7 << shift << 3 << IdList { 3 } << 7 << 3 << IdList { 3, 4, 5, 6, 7 };
        QTest::newRow("shift without primary") << 7 << shift << 0 << IdList { 5, 6 } << 7 << 5 << IdList { 5, 6, 7 };
        // The range also runs backwards: clicking 2 with primary 5 fills 2..5 and keeps 5 as
        // anchor.
        QTest::newRow("shift before primary") << 2 << shift << 5 << IdList { 5 } << 2 << 5 << IdList { 2, 3, 4, 5 };
        // With both Shift and Ctrl held, the Shift range rule applies.
        QTest::newRow("shift wins over cmd")
            << 7 << (shift | cmd) << 3 << IdList { 3 } << 7 << 3 << IdList { 3, 4, 5, 6, 7 };
        // Ctrl on a caption outside the run {3, 4, 5} fills from the run's first caption, 3, to
        // the click: 7 gives 3..7, and 1 gives 1..3, dropping 4 and 5.
        QTest::newRow("cmd extends run") << 7 << cmd << 5 << IdList { 3, 4, 5 } << 7 << 3 << IdList { 3, 4, 5, 6, 7 };
        QTest::newRow("cmd before run") << 1 << cmd << 5 << IdList { 3, 4, 5 } << 1 << 3 << IdList { 1, 2, 3 };
        // Ctrl on a run's end removes it; removing the primary 5 hands primary to 4, while
        // removing 3 keeps primary 5 and still reports anchor 3.
        QTest::newRow("cmd removes primary end") << 5 << cmd << 5 << IdList { 3, 4, 5 } << 4 << 3 << IdList { 3, 4 };
        QTest::newRow("cmd removes first") << 3 << cmd << 5 << IdList { 3, 4, 5 } << 5 << 3 << IdList { 4, 5 };
        // Ctrl inside a run, not on an end, leaves the selection as it was.
        QTest::newRow("cmd inside keeps run") << 4 << cmd << 5 << IdList { 3, 4, 5 } << 5 << 3 << IdList { 3, 4, 5 };
        // Removing the only selected caption clears primary and anchor; Ctrl on an empty selection
        // selects just the clicked one.
        QTest::newRow("cmd on only row") << 4 << cmd << 4 << IdList { 4 } << 0 << 0 << IdList {};
        QTest::newRow("cmd on empty") << 4 << cmd << 0 << IdList {} << 4 << 4 << IdList { 4 };
        // Removing from a scattered set without a primary leaves the primary empty and anchors at
        // the lowest remaining caption, 2.
        QTest::newRow("cmd removal without primary")
            << 4 << cmd << 0 << IdList { 2, 4, 6 } << 0 << 2 << IdList { 2, 6 };
    }
    void clicks()
    {
        QFETCH(int, clicked);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(int, primary);
        QFETCH(IdList, selected);
        QFETCH(int, expectedPrimary);
        QFETCH(int, expectedAnchor);
        QFETCH(IdList, expectedSet);
        // clickSelection gets the current primary and set plus the rows, so ranges are filled in
        // tenRows order.
        const auto r
            = Selection::clickSelection(draftID(clicked), modifiers, optionalID(primary), ids(selected), tenRows);
        QCOMPARE(numberOf(r.selectedSegmentID), expectedPrimary);
        QCOMPARE(numberOf(r.selectionAnchorSegmentID), expectedAnchor);
        QCOMPARE(sortedNumbers(r.selectedSegmentIDs), expectedSet);
    }

    // Shift with a key runs the selection from the anchor to the caption the keyboard moved to, back
    // over the anchor too; Ctrl+A takes every caption and keeps the keyboard's caption primary.
    void keyboardSelection_data()
    {
        QTest::addColumn<bool>("all"); // Ctrl+A, else Shift with a key
        QTest::addColumn<int>("target"); // the caption the keyboard moved to (is on); 0: none
        QTest::addColumn<int>("anchor"); // 0: none
        QTest::addColumn<int>("primary");
        QTest::addColumn<int>("expectedPrimary");
        QTest::addColumn<int>("expectedAnchor");
        QTest::addColumn<IdList>("expectedSet");
        QTest::newRow("down from the anchor") << false << 5 << 3 << 4 << 5 << 3 << IdList { 3, 4, 5 };
        QTest::newRow("up, shrinking") << false << 4 << 3 << 5 << 4 << 3 << IdList { 3, 4 };
        QTest::newRow("back onto the anchor") << false << 3 << 3 << 4 << 3 << 3 << IdList { 3 };
        QTest::newRow("past the anchor") << false << 1 << 3 << 3 << 1 << 3 << IdList { 1, 2, 3 };
        QTest::newRow("no anchor: from the primary") << false << 6 << 0 << 4 << 6 << 4 << IdList { 4, 5, 6 };
        // 40 is not among the rows, so the anchor counts as gone and the primary 4 takes its
        // place.
        QTest::newRow("anchor gone: from the primary") << false << 6 << 40 << 4 << 6 << 4 << IdList { 4, 5, 6 };
        QTest::newRow("nothing chosen: the one moved to") << false << 2 << 0 << 0 << 2 << 2 << IdList { 2 };
        // A target not among the rows yields an empty result.
        QTest::newRow("target gone") << false << 40 << 3 << 3 << 0 << 0 << IdList {};
        QTest::newRow("all, keyboard in the middle")
            << true << 5 << 3 << 3 << 5 << 3 << IdList { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 };
        // With nothing chosen, select-all makes the first caption primary and anchor.
        QTest::newRow("all, nothing chosen")
            << true << 0 << 0 << 0 << 1 << 1 << IdList { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 };
        // An anchor not among the rows falls back to the first caption while the keyboard's
        // caption stays primary.
        QTest::newRow("all, anchor gone") << true << 7 << 40 << 7 << 7 << 1 << IdList { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 };
    }
    void keyboardSelection()
    {
        QFETCH(bool, all);
        QFETCH(int, target);
        QFETCH(int, anchor);
        QFETCH(int, primary);
        QFETCH(int, expectedPrimary);
        QFETCH(int, expectedAnchor);
        QFETCH(IdList, expectedSet);
        // Only extendSelection reads the primary column; selectAll takes the target as its
        // primary.
        const auto r = all
            ? Selection::selectAll(optionalID(target), optionalID(anchor), tenRows)
            : Selection::extendSelection(draftID(target), optionalID(anchor), optionalID(primary), tenRows);
        QCOMPARE(numberOf(r.selectedSegmentID), expectedPrimary);
        QCOMPARE(numberOf(r.selectionAnchorSegmentID), expectedAnchor);
        QCOMPARE(sortedNumbers(r.selectedSegmentIDs), expectedSet);
        // Only extensions with a result take the round trip; select-all and the "target gone" row
        // skip it.
        if (!all && r.selectedSegmentID) {
            // The window's normalisation of a changed set leaves an extension as it is.
            const auto normalised = Selection::sync(
                r.selectedSegmentIDs, r.selectedSegmentIDs, r.selectedSegmentID, r.selectionAnchorSegmentID, tenRows);
            QCOMPARE(normalised, r);
        }
        // Select-all over no rows must give the default, empty sync whatever target and anchor
        // are.
        QCOMPARE(Selection::selectAll(optionalID(target), optionalID(anchor), {}), CaptionEditorSelectionSync {});
    }

    void marqueeFillsTheRun()
    {
        // The marquee set {6, 2} is filled to the run 2..6 between its ends, with 6 expected as
        // primary and 2 as anchor; an empty marquee gives the default sync.
        const auto r = Selection::marqueeSelection(ids({ 6, 2 }), tenRows);
        QCOMPARE(numberOf(r.selectedSegmentID), 6);
        QCOMPARE(numberOf(r.selectionAnchorSegmentID), 2);
        QCOMPARE(sortedNumbers(r.selectedSegmentIDs), IdList({ 2, 3, 4, 5, 6 }));
        QCOMPARE(Selection::marqueeSelection({}, tenRows), CaptionEditorSelectionSync {});
    }

    void syncs_data()
    {
        QTest::addColumn<IdList>("newSet");
        QTest::addColumn<int>("anchor");
        QTest::addColumn<int>("expectedPrimary");
        QTest::addColumn<IdList>("expectedSet");
        QTest::newRow("single") << IdList { 5 } << 2 << 5 << IdList { 5 };
        QTest::newRow("empty") << IdList {} << 2 << 0 << IdList {};
        // The caption of the new set farthest from the anchor becomes primary and the set is
        // refilled from anchor to it: {2, 9} with anchor 4 picks 9 (5 away against 2) and yields
        // 4..9, dropping 2.
        QTest::newRow("farthest from anchor") << IdList { 2, 9 } << 4 << 9 << IdList { 4, 5, 6, 7, 8, 9 };
        // 2 and 6 are both two away from 4; the later one, 6, wins.
        QTest::newRow("tie takes later") << IdList { 2, 6 } << 4 << 6 << IdList { 4, 5, 6 };
        // IDs not among the rows are dropped, leaving nothing.
        QTest::newRow("all missing") << IdList { 40, 41 } << 4 << 0 << IdList {};
    }
    void syncs()
    {
        QFETCH(IdList, newSet);
        QFETCH(int, anchor);
        QFETCH(int, expectedPrimary);
        QFETCH(IdList, expectedSet);
        // The old set is always {4}, and the anchor column is passed as both primary and anchor.
        const auto r = Selection::sync(ids({ 4 }), ids(newSet), optionalID(anchor), optionalID(anchor), tenRows);
        QCOMPARE(numberOf(r.selectedSegmentID), expectedPrimary);
        QCOMPARE(sortedNumbers(r.selectedSegmentIDs), expectedSet);
        // Idempotent: a second run with the result changes nothing.
        const auto again = Selection::sync(
            r.selectedSegmentIDs, r.selectedSegmentIDs, r.selectedSegmentID, r.selectionAnchorSegmentID, tenRows);
        // Only the sets are compared on the second run.
        QCOMPARE(again.selectedSegmentIDs, r.selectedSegmentIDs);
    }

    void groupMoveClamps_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<IdList>("selected");
        QTest::addColumn<double>("delta");
        QTest::addColumn<QString>("expected");
        // Delta -10 is clamped to -3 so the earliest selected start, 3, lands at 0; caption 2 is
        // not selected and stays at 6-7, and the expected string lists captions in start order.
        QTest::newRow("clamped at zero") << "3-5 6-7 8-9" << IdList { 1, 3 } << -10.0 << "S1@0-2 S3@5-6 S2@6-7";
        // With duration 30 the delta 100 is clamped to 21, bringing the latest selected end, 9, to
        // 30.
        QTest::newRow("clamped at duration") << "3-5 8-9" << IdList { 1, 2 } << 100.0 << "S1@24-26 S2@29-30";
        // Untimed (-), open-ended (7-) and zero-length (6-6) captions keep their times; only 3-5
        // moves by 2.
        QTest::newRow("untimed and empty ranges stay")
            << "3-5 - 6-6 7-" << IdList { 1, 2, 3, 4 } << 2.0 << "S1@5-7 S3@6-6 S4@7- S2@-";
    }
    void groupMoveClamps()
    {
        QFETCH(QString, before);
        QFETCH(IdList, selected);
        QFETCH(double, delta);
        QFETCH(QString, expected);
        // The last argument, 30, is the timeline duration that bounds the move.
        QCOMPARE(describe(CaptionTimelineGroupMoveRules::moveSelectedSegments(draft(before), ids(selected), delta, 30)),
            expected);
    }

    void groupMoveWithoutMovableRangesKeepsOrder()
    {
        // No caption here has both a start and an end, so nothing moves and the output must equal
        // the input.
        const auto segments = draft("- 5- 1-");
        QCOMPARE(describe(CaptionTimelineGroupMoveRules::moveSelectedSegments(segments, ids({ 1, 2 }), 3, 30)),
            describe(segments));
        // clampedDelta with this range list and these values is expected to allow no movement at
        // all.
        QCOMPARE(CaptionTimelineGroupMoveRules::clampedDelta(5, { { -1, 2 } }, 1.5), 0.0);
    }

    void playbackStart_data()
    {
        QTest::addColumn<QString>("segment");
        QTest::addColumn<double>("playhead");
        QTest::addColumn<double>("expected"); // -1: none
        // Inside the caption there is no start to jump to; before it, or exactly at its end,
        // playback goes back to the caption's start.
        QTest::newRow("inside") << "10-14" << 12.0 << -1.0;
        QTest::newRow("before") << "10-14" << 9.0 << 10.0;
        QTest::newRow("at end") << "10-14" << 14.0 << 10.0;
        QTest::newRow("negative playhead, start 0") << "0-3" << -1.0 << -1.0;
        QTest::newRow("past, no end") << "4-" << 9.0 << -1.0;
        QTest::newRow("no start") << "-" << 2.0 << -1.0;
        // A 5-5 caption has no length, so a later playhead is not sent back to it.
        QTest::newRow("invalid range past") << "5-5" << 9.0 << -1.0;
    }
    void playbackStart()
    {
        QFETCH(QString, segment);
        QFETCH(double, playhead);
        QFETCH(double, expected);
        const auto r = CaptionEditorPlaybackRules::selectedStartTimeForPlayback(playhead, draft(segment).first());
        QCOMPARE(r.value_or(-1), expected);
        // Without a selected caption there is never a start time.
        QVERIFY(!CaptionEditorPlaybackRules::selectedStartTimeForPlayback(1, std::nullopt));
    }
};

// QTEST_GUILESS_MAIN creates a QCoreApplication, not a GUI application, before running the slots.
QTEST_GUILESS_MAIN(TestCaptionEditorSelectionRules)
#include "tst_caption_editor_selection_rules.moc"
