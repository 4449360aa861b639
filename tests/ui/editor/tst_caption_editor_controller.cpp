/*
 * Drives CaptionEditorController through editing, selection, validation, loading, saving and
 * importing against a Fixture's project store, then checks the draft, the selection, the undo
 * history and the status messages. Drafts are given in short form, such as "0-1 2-3" or "-" for an
 * untimed caption, and compared through describe, which lists each caption as its text and, when
 * it has times, @start-end. Saves hand the caption file to the store's writer and finish later, so
 * tests go through saveAndWait and the fixture's processing wait before they read clips back.
 * Several tests follow clips made by hand across saves and later sessions to check their ids,
 * their work and their count.
 */
#include "EditorTestKit.h"

#include "captions/CaptionTimelineInteraction.h"
#include "playback/CommandCenter.h"
#include "playback/CommandNames.h"
#include "playback/CommandUserInfo.h"
#include "support/FakeMediaPlayer.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/resource.h>

using namespace lumaro;
using namespace lumaro::testing;
using namespace lumaro::editortest;

namespace {

QString describeDraft(const CaptionEditorController& c)
{
    return describe(c.segments());
}

int primaryNumber(const CaptionEditorController& c)
{
    // 0 means nothing is selected, so data rows can expect 0 after everything has been deleted.
    return c.selectedSegmentID() ? draftNumber(*c.selectedSegmentID()) : 0;
}

QList<int> selectedNumbers(const CaptionEditorController& c)
{
    // Walks the draft in its own order rather than the unordered id set, so the numbers come out
    // in draft position and compare as a list.
    QList<int> out;
    for (const auto& s : c.segments())
        if (c.selectedSegmentIDs().contains(s.id))
            out << draftNumber(s.id);
    return out;
}

double laneY(int lane)
{
    // Lane 0 gives 72, and each further lane adds 34.
    return 58 + 34 * lane + 14;
}

} // namespace

class TestCaptionEditorController : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void addsAtThePlayhead_data()
    {
        QTest::addColumn<QString>("draft");
        QTest::addColumn<int>("selected");
        QTest::addColumn<double>("playhead");
        QTest::addColumn<QString>("expected");
        // Each row gives a draft, the draft number to select first (0 for none), the playhead, and
        // the draft expected after the add.
        QTest::newRow("empty at 0") << "" << 0 << 0.0 << "New caption@0-3";
        // At 29.8 the new caption is kept inside the 30 s of an empty timeline. It ends at 30 and
        // starts at 29.4.
        QTest::newRow("empty near the end of 30 s") << "" << 0 << 29.8 << "New caption@29.4-30";
        // From 12, a caption would pass S2's start at 10, so it goes right after S1 at 8-11. The
        // later captions then shift by the same second: S2 10-13 becomes 11-14, and S3 20-21
        // becomes 21-22.
        QTest::newRow("would pass the next start: after its predecessor")
            << "5-8 10-13 20-21" << 1 << 12.0 << "S1@5-8 New caption@8-11 S2@11-14 S3@21-22";
        // At 9 the caption fits before S2 and keeps the playhead, 9-12. S2 is pushed to 12-15 and
        // S3 moves by the same 2 s to 22-23.
        QTest::newRow("fits before the next")
            << "5-8 10-13 20-21" << 1 << 9.0 << "S1@5-8 New caption@9-12 S2@12-15 S3@22-23";
    }
    void addsAtThePlayhead()
    {
        QFETCH(QString, draft);
        QFETCH(int, selected);
        QFETCH(double, playhead);
        QFETCH(QString, expected);
        Fixture f;
        Editor e(f, draft);
        if (selected)
            e.select(selected);
        e.audio.seek(playhead);
        const auto before = e.controller.currentSnapshot();
        e.controller.addSegmentAtPlayhead();
        QCOMPARE(describeDraft(e.controller), expected);
        // The added caption has a fresh id, so it is found by its default text.
        const auto added = std::find_if(e.controller.segments().begin(), e.controller.segments().end(),
            [](const CaptionDraftSegment& s) { return s.text == QStringLiteral("New caption"); });
        QCOMPARE(e.controller.selectedSegmentID(), added->id);
        QCOMPARE(e.controller.selectedSegmentIDs(), QSet<QUuid>({ added->id }));
        QCOMPARE(e.controller.notificationMessage(), QStringLiteral("Caption segment added."));
        e.controller.undoCaptionEdit();
        // A single undo brings back the whole snapshot, including the selection from before the
        // add.
        QCOMPARE(e.controller.currentSnapshot(), before);
    }

    void splitRefusalsAndSuccess()
    {
        Fixture f;
        Editor e(f, "2-3 10-14 20-21");
        e.controller.splitSelectedSegment(); // nothing selected
        // With nothing selected the split does nothing, not even an undo step.
        QVERIFY(!e.controller.history().canUndo());

        e.select(2);
        e.controller.moveSelectedSegment(-1); // an undo step to come back to later
        QCOMPARE(e.controller.history().undoStack().size(), 1);
        e.select(2);
        auto one = e.controller.segments();
        one[1].text = QStringLiteral("Word");
        // The index and the changed segment go together. Text of a single word leaves nothing to
        // split at.
        e.controller.updateSelectedSegment(1, one[1]);
        const auto historyBefore = e.controller.history().undoStack().size();
        e.controller.splitSelectedSegment();
        QCOMPARE(e.controller.errorMessage(), QStringLiteral("This caption cannot be split."));
        // A refused split sets an error and leaves the history exactly as long as it was.
        QCOMPARE(e.controller.history().undoStack().size(), historyBefore);
        QCOMPARE(e.controller.editorStatusMessageKind(), CaptionEditorMessageKind::error);

        one[1].text = QStringLiteral("Hello world");
        e.controller.updateSelectedSegment(1, one[1]);
        // "Hello world" over 10-14 splits evenly here, into 10-12 and 12-14. The later caption S3
        // keeps its times.
        e.controller.splitSelectedSegment();
        QCOMPARE(describeDraft(e.controller), QStringLiteral("S1@2-3 Hello@10-12 world@12-14 S3@20-21"));
        // The selection moves to the second half, at index 2.
        QCOMPARE(e.controller.segments()[2].id, *e.controller.selectedSegmentID());
        QVERIFY(e.controller.errorMessage().isEmpty()); // a successful split clears the failure
        QCOMPARE(e.controller.notificationMessage(), QStringLiteral("Caption split."));
    }

    void aValidationWarningTakesOverFromAnOlderFailure()
    {
        Fixture f;
        Editor e(f, "2-3 10-14");
        auto s = e.retype(2, QStringLiteral("Word"));
        e.controller.splitSelectedSegment();
        QCOMPARE(e.controller.editorStatusMessage(), QStringLiteral("This caption cannot be split."));
        // An overlap keeps Save disabled: its reason is what the status line shows.
        s = e.controller.segments()[1];
        s.startTime = 2.5;
        // Starting at 2.5 puts this caption inside caption 1's 2-3. The invalid range is reported
        // on the earlier caption, as in the overlap row of validationMessages.
        e.controller.updatePrimarySegment(s);
        QVERIFY(!e.controller.canSave());
        QCOMPARE(e.controller.editorStatusMessage(), QStringLiteral("Caption 1 has an invalid time range."));
        QCOMPARE(e.controller.editorStatusMessageKind(), CaptionEditorMessageKind::warning);
        // Resolved: the failure is still the last word until something clears it.
        e.controller.undoCaptionEdit();
        QCOMPARE(e.controller.editorStatusMessage(), QStringLiteral("This caption cannot be split."));
        QCOMPARE(e.controller.editorStatusMessageKind(), CaptionEditorMessageKind::error);
    }

    void splitOfAnUntimedCaptionGoesToTheEnd()
    {
        Fixture f;
        Editor e(f, "- 4-5");
        auto s = e.controller.segments();
        // The order of "- 4-5" is not assumed. The untimed caption is the one whose start is
        // unset.
        const qsizetype untimed = s[0].startTime ? 1 : 0;
        e.controller.clickSegment(s[untimed].id, Qt::NoModifier);
        s[untimed].text = QStringLiteral("One two");
        e.controller.updateSelectedSegment(untimed, s[untimed]);
        e.controller.splitSelectedSegment();
        // Both halves stay untimed and come after the timed caption. The selection is on the
        // second half.
        QCOMPARE(describeDraft(e.controller), QStringLiteral("S2@4-5 One@- two@-"));
        QCOMPARE(e.controller.selectedSegmentID(), e.controller.segments()[2].id);
    }

    void mergeKeepsTheFirstID()
    {
        Fixture f;
        Editor e(f, "0-1 1-2 2-3 3-4 4-5");
        // With no selection the merge is refused, with its own message.
        e.controller.mergeSelectedSegments();
        QCOMPARE(e.controller.errorMessage(), QStringLiteral("Select two or more captions to merge."));
        e.select(2);
        // The shift-click extends the selection from 2 through 4.
        e.controller.clickSegment(draftID(4), Qt::ShiftModifier);
        QVERIFY(e.controller.canMergeSelectedSegments());
        e.controller.mergeSelectedSegments();
        // The merged texts are joined with spaces, and the time runs from the first start, 1, to
        // the last end, 4. The id of S2, the first of the run, survives.
        QCOMPARE(describeDraft(e.controller), QStringLiteral("S1@0-1 S2 S3 S4@1-4 S5@4-5"));
        QCOMPARE(primaryNumber(e.controller), 2);
        QCOMPARE(selectedNumbers(e.controller), QList<int>({ 2 }));
        QVERIFY(e.controller.errorMessage().isEmpty());
    }

    void movesAndTheirEnabling()
    {
        Fixture f;
        Editor e(f, "1-2 3-4 - -");
        e.select(1);
        QVERIFY(!e.controller.canMoveSelectedSegmentUp());
        QVERIFY(e.controller.canMoveSelectedSegmentDown());
        e.controller.clickSegment(draftID(2), Qt::ShiftModifier);
        // With two captions selected, neither move is allowed.
        QVERIFY(!e.controller.canMoveSelectedSegmentUp() && !e.controller.canMoveSelectedSegmentDown());

        // A timed caption moved past one with a later start: sorted back, but still an undo step.
        e.select(1);
        e.controller.moveSelectedSegment(1);
        QCOMPARE(describeDraft(e.controller), QStringLiteral("S1@1-2 S2@3-4 S3@- S4@-"));
        QCOMPARE(e.controller.history().undoStack().size(), 1);
        // Untimed captions among themselves keep the move.
        e.select(3);
        e.controller.moveSelectedSegment(1);
        QCOMPARE(describeDraft(e.controller), QStringLiteral("S1@1-2 S2@3-4 S4@- S3@-"));
        // S3 is now last, so it cannot move down.
        QVERIFY(!e.controller.canMoveSelectedSegmentDown());
    }

    void deletes_data()
    {
        QTest::addColumn<QList<int>>("selection"); // first is clicked, the rest shift-clicked to the last
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("selectedAfter");
        // Deleting 3 through 5 selects 6, the caption that followed the block.
        QTest::newRow("middle block selects the follower")
            << QList<int> { 3, 5 } << "S1@0-1 S2@1-2 S6@5-6 S7@6-7 S8@7-8" << 6;
        // With nothing after the block, the new last caption, 6, is selected.
        QTest::newRow("block at the end selects the new last")
            << QList<int> { 7, 8 } << "S1@0-1 S2@1-2 S3@2-3 S4@3-4 S5@4-5 S6@5-6" << 6;
        QTest::newRow("everything") << QList<int> { 1, 8 } << "" << 0;
    }
    void deletes()
    {
        QFETCH(QList<int>, selection);
        QFETCH(QString, expected);
        QFETCH(int, selectedAfter);
        Fixture f;
        Editor e(f, "0-1 1-2 2-3 3-4 4-5 5-6 6-7 7-8");
        e.select(selection.first());
        if (selection.size() > 1)
            e.controller.clickSegment(draftID(selection.last()), Qt::ShiftModifier);
        e.controller.deleteSelectedSegment();
        QCOMPARE(describeDraft(e.controller), expected);
        QCOMPARE(primaryNumber(e.controller), selectedAfter);
        // The anchor follows the new primary selection, so a later shift-click extends from the
        // caption now selected.
        QCOMPARE(e.controller.selectionAnchorSegmentID(), e.controller.selectedSegmentID());
    }

    void placesDroppedRows_data()
    {
        QTest::addColumn<QString>("draft");
        QTest::addColumn<double>("at");
        QTest::addColumn<QString>("expected");
        // A 3-second caption dropped at 20 keeps its 3 seconds.
        QTest::newRow("keeps its length") << "2-5" << 20.0 << "S1@20-23";
        // Dropped at 29.9, the caption is held inside the timeline: it ends at 30 and starts at
        // 29.4.
        QTest::newRow("clamped near the end") << "2-5" << 29.9 << "S1@29.4-30";
        // A caption with only a start gets 3 s from the drop point.
        QTest::newRow("no end gets 3 s") << "4-" << 10.0 << "S1@10-13";
    }
    void placesDroppedRows()
    {
        QFETCH(QString, draft);
        QFETCH(double, at);
        QFETCH(QString, expected);
        Fixture f;
        Editor e(f, draft);
        // The drop reports a drag start first; both records are one step.
        e.controller.segmentDragStarted();
        e.controller.placeSegmentOnTimeline(draftID(1), at);
        QCOMPARE(describeDraft(e.controller), expected);
        // The drag start and the placement are folded into one undo step.
        QCOMPARE(e.controller.history().undoStack().size(), 1);
        QCOMPARE(primaryNumber(e.controller), 1);
    }

    void undoRestoresSelectionAsRecorded()
    {
        Fixture f;
        Editor e(f, "0-1 1-2 2-3 3-4");
        e.select(2);
        e.controller.clickSegment(draftID(4), Qt::ShiftModifier);
        // The snapshot records the primary selection along with the draft.
        const auto before = e.controller.currentSnapshot();
        e.controller.deleteSelectedSegment();
        e.controller.undoCaptionEdit();
        QCOMPARE(e.controller.currentSnapshot(), before);
        // After the undo, the anchor is taken from the snapshot's primary selection.
        QCOMPARE(e.controller.selectionAnchorSegmentID(), before.selectedSegmentID);
        QVERIFY(e.controller.history().canRedo());
        e.controller.redoCaptionEdit();
        // Redo deletes 2 through 4 again, leaving only S1.
        QCOMPARE(describeDraft(e.controller), QStringLiteral("S1@0-1"));
    }

    void eachKeystrokeIsOneStep()
    {
        Fixture f;
        Editor e(f, "0-1");
        e.select(1);
        auto s = e.controller.segments().first();
        s.text.clear();
        for (const QChar c : QStringLiteral("hello")) {
            s.text.append(c);
            // Each changed text is recorded separately: five letters make five steps.
            e.controller.updatePrimarySegment(s);
        }
        e.controller.updatePrimarySegment(s); // unchanged: nothing recorded
        QCOMPARE(e.controller.history().undoStack().size(), 5);
        e.controller.undoCaptionEdit();
        // Undo removes only the last letter.
        QCOMPARE(e.controller.segments().first().text, QStringLiteral("hell"));
    }

    void timelineDragIsOneStepAndClicksRecordNothing()
    {
        Fixture f;
        Editor e(f, "1-2 3-4 6-7");
        CaptionTimelineInteraction t;
        t.host = &e.controller;
        // The interaction reads its own copies of the segments and selection, so they are
        // refreshed from the controller before each step it takes.
        const auto sync = [&] {
            t.segments = e.controller.segments();
            t.selectedSegmentID = e.controller.selectedSegmentID();
            t.selectedSegmentIDs = e.controller.selectedSegmentIDs();
        };
        sync();
        // Works out to x = 109 in lane 0.
        const QPointF middleOfFirst(16 + 1.5 * 62, laneY(0));
        // A press that only selects keeps the redo stack and records nothing.
        e.select(3);
        e.controller.moveSelectedSegment(-1);
        // This leaves one entry on the redo stack, which the press below must not clear.
        e.controller.undoCaptionEdit();
        QVERIFY(e.controller.history().canRedo());
        sync();
        t.beginInteraction(middleOfFirst, Qt::NoModifier);
        t.endInteraction();
        QCOMPARE(primaryNumber(e.controller), 1);
        QVERIFY(!e.controller.history().canUndo());
        QVERIFY(e.controller.history().canRedo());

        // A drag through many points is one step holding the state before it.
        sync();
        const auto before = e.controller.currentSnapshot();
        t.beginInteraction(middleOfFirst, Qt::NoModifier);
        for (int dx = 10; dx <= 130; dx += 10) {
            // Once the step passes 120, dx is held at 124, so the last points repeat the same
            // position. The interaction is synced after each move so it sees the draft as moved so
            // far.
            t.continueInteraction(middleOfFirst + QPointF(std::min(dx, 124), 0));
            sync();
        }
        t.endInteraction();
        // The first caption moved 2 s, from 1-2 to 3-4, and the second was pushed from 3-4 to 4-5.
        // S3 is untouched.
        QCOMPARE(describeDraft(e.controller), QStringLiteral("S1@3-4 S2@4-5 S3@6-7"));
        QCOMPARE(e.controller.history().undoStack().size(), 1);
        e.controller.undoCaptionEdit();
        QCOMPARE(e.controller.currentSnapshot(), before);
    }

    void selectionNormalisation()
    {
        Fixture f;
        Editor e(f, "0-1 1-2 2-3 3-4 4-5 5-6 6-7 7-8 8-9 9-10");
        e.select(4);
        // With the anchor at 4 from the click, the ids {2, 9} come back as the run 4 through 9
        // with 9 as primary. 2, on the other side of the anchor, is dropped.
        e.controller.setSelectedSegmentIDs({ draftID(2), draftID(9) });
        QCOMPARE(selectedNumbers(e.controller), QList<int>({ 4, 5, 6, 7, 8, 9 }));
        QCOMPARE(primaryNumber(e.controller), 9);

        // Click 2, shift-click 5, shift-click 7: the window's anchor keeps the run from 2.
        e.select(2);
        e.controller.clickSegment(draftID(5), Qt::ShiftModifier);
        e.controller.clickSegment(draftID(7), Qt::ShiftModifier);
        QCOMPARE(selectedNumbers(e.controller), QList<int>({ 2, 3, 4, 5, 6, 7 }));
    }

    void commandClickCanDeselectTheFirstOfARun()
    {
        Fixture f;
        Editor e(f, "0-1 1-2 2-3 3-4 4-5 5-6");
        e.select(3);
        e.controller.clickSegment(draftID(5), Qt::ShiftModifier);
        // A control-click on 3 removes it from the run 3 to 5, leaving 4 and 5, with 5 as primary.
        e.controller.clickSegment(draftID(3), Qt::ControlModifier);
        QCOMPARE(selectedNumbers(e.controller), QList<int>({ 4, 5 }));
        QCOMPARE(primaryNumber(e.controller), 5);
        // The anchor now lies in the run, so a later normalisation keeps it as it is.
        e.controller.setSelectedSegmentIDs(e.controller.selectedSegmentIDs());
        QCOMPARE(selectedNumbers(e.controller), QList<int>({ 4, 5 }));
        // A marquee sets the anchor from its own result.
        e.controller.selectMarquee({ draftID(2), draftID(3) });
        // The marquee's anchor is the first caption of its result, draft 2.
        QCOMPARE(e.controller.selectionAnchorSegmentID(), draftID(2));
    }

    void timelineDuration_data()
    {
        QTest::addColumn<QString>("draft");
        QTest::addColumn<double>("expected");
        // With no captions the timeline is 30 s.
        QTest::newRow("empty") << "" << 30.0;
        // The last end, 40, plus 8 gives 48.
        QTest::newRow("ends at 40") << "38-40" << 48.0;
        // With no end, the start, 50, plus 8 gives 58.
        QTest::newRow("start only") << "50-" << 58.0;
    }
    void timelineDuration()
    {
        QFETCH(QString, draft);
        QFETCH(double, expected);
        Fixture f;
        Editor e(f, draft);
        QCOMPARE(e.controller.timelineDuration(), expected);
    }

    void validationMessages_data()
    {
        QTest::addColumn<QString>("draft");
        QTest::addColumn<int>("emptyText"); // a caption whose text is blanked, 0 none
        QTest::addColumn<QString>("message");
        QTest::newRow("empty draft") << "" << 0 << "Add at least one caption segment before saving.";
        // The overlap lies between captions 2 and 3, yet the blank text of caption 5 is reported
        // first.
        QTest::newRow("text before overlap") << "0-1 1-3 2-4 4-5 5-6" << 5 << "Caption 5 needs text.";
        // An equal start counts as not after the previous one, so the later caption is named.
        QTest::newRow("same start") << "0-1 2-3 2-3.5" << 0 << "Caption 3 must start after the previous caption.";
        QTest::newRow("end equals start") << "0-1 2-2" << 0 << "Caption 2 has an invalid time range.";
        // An overlap of only 0.004 s already fails, on the earlier caption.
        QTest::newRow("overlap by 0.004") << "0-1.004 1-2" << 0 << "Caption 1 has an invalid time range.";
        // 2.001 and 2.004 count as the same start, so caption 3 does not start after caption 2.
        QTest::newRow("same hundredth after rounding")
            << "0-1 2.001-2.002 2.004-3" << 0 << "Caption 3 must start after the previous caption.";
        // A gap of the same 0.004 s passes.
        QTest::newRow("gap of 0.004 is valid") << "0-0.996 1-2" << 0 << "";
    }
    void validationMessages()
    {
        QFETCH(QString, draft);
        QFETCH(int, emptyText);
        QFETCH(QString, message);
        Fixture f;
        Editor e(f, draft);
        if (emptyText)
            e.retype(emptyText, QStringLiteral(" \n"));
        QCOMPARE(e.controller.validationMessage().value_or(QString()), message);
        // Save is possible exactly when there is no validation message, and the message kind is
        // warning or status to match.
        QCOMPARE(e.controller.canSave(), message.isEmpty());
        QCOMPARE(e.controller.editorStatusMessageKind(),
            message.isEmpty() ? CaptionEditorMessageKind::status : CaptionEditorMessageKind::warning);
    }

    void loadsCaptionsThenClipsThenNothing()
    {
        {
            Fixture f;
            // Out of order on purpose: the draft opens in playback order, so nothing blocks a save.
            f.importCaption(QStringLiteral("a.lrc"), "[00:05.00]Second\n[00:01.00]First\n[00:07.00]\n");
            Editor e(f);
            e.controller.loadInitialDraftIfNeeded(f.project());
            QCOMPARE(describeDraft(e.controller), QStringLiteral("First@1-5 Second@5-7"));
            QCOMPARE(e.controller.notificationMessage(), QStringLiteral("Captions loaded."));
            // A freshly loaded draft counts as saved.
            QVERIFY(!e.controller.hasUnsavedChanges());
            QVERIFY(e.controller.canSave());
            QCOMPARE(e.controller.selectedSegmentID(), e.controller.segments().first().id);
            // Loaded once only.
            e.controller.addSegmentAtPlayhead();
            e.controller.loadInitialDraftIfNeeded(f.project());
            // Two loaded plus the one added: the second load left the draft alone.
            QCOMPARE(e.controller.segments().size(), 3);
        }
        {
            Fixture f;
            // Caption clips whose file is gone: their widened times overlap, the lines they were cut from don't.
            f.importCaption(QStringLiteral("a.srt"),
                "1\n00:00:00,400 --> 00:00:03,000\nFirst\n\n2\n00:00:03,500 --> 00:00:04,500\nSecond\n");
            const auto clips = f.project().clips;
            QCOMPARE(clips.size(), 2);
            QFile::remove(*f.project().captionFilePath);
            Editor e(f);
            e.controller.loadInitialDraftIfNeeded(f.project());
            QCOMPARE(e.controller.segments().size(), 2);
            // The draft lines take the ids of the clips they came from.
            QCOMPARE(e.controller.segments().first().id, clips.first().id);
            QCOMPARE(e.controller.notificationMessage(), QStringLiteral("Clips loaded."));
            // (A line that starts in the first second is given 0.)
            QCOMPARE(describeDraft(e.controller), QStringLiteral("First@0-3 Second@3.5-4.5"));
            // On failure, the status message is printed with the check.
            QVERIFY2(e.controller.canSave(), qPrintable(e.controller.editorStatusMessage()));
            // Saved, the lines are cut into the same clips, which keep their ids.
            QVERIFY(saveAndWait(e.controller));
            f.waitForProcessing();
            const auto saved = f.project().clips;
            QCOMPARE(saved.size(), 2);
            // The save finds the clips by id, and the times it writes come out as the times the
            // clips already had.
            for (qsizetype i = 0; i < 2; ++i) {
                QCOMPARE(saved[i].id, clips[i].id);
                QCOMPARE(saved[i].startTime, clips[i].startTime);
                QCOMPARE(saved[i].endTime, clips[i].endTime);
            }
        }
        {
            Fixture f;
            Editor e(f);
            e.controller.loadInitialDraftIfNeeded(f.project());
            // A project with neither captions nor clips opens an empty draft with no notification.
            QVERIFY(e.controller.segments().isEmpty());
            QVERIFY(e.controller.notificationMessage().isEmpty());
        }
    }

    void savesAndRebuildsTheClips()
    {
        Fixture f;
        Editor e(f);
        e.controller.loadInitialDraftIfNeeded(f.project());
        e.controller.importPlainText(QStringLiteral("One\nTwo"));
        // Imported text makes the draft differ from what was saved.
        QVERIFY(e.controller.hasUnsavedChanges());
        QVERIFY(saveAndWait(e.controller));
        QVERIFY(!e.controller.hasUnsavedChanges());
        QCOMPARE(e.controller.notificationMessage(), QStringLiteral("LRC saved to project."));
        const ClipProject p = f.project();
        // The editor saves to its own file name and records the LRC type.
        QCOMPARE(QFileInfo(*p.captionFilePath).fileName(), QStringLiteral("caption-editor.lrc"));
        QCOMPARE(p.captionFileType, CaptionFileType::lrc);
        f.waitForProcessing();
        QCOMPARE(f.project().clips.size(), 2);
        // A save with nothing changed still succeeds, and the undo history survives saving.
        QVERIFY(saveAndWait(e.controller)); // again, unchanged
        QVERIFY(e.controller.history().canUndo()); // the window keeps its history
    }

    // A draft made from clips made by hand takes them as its lines: once saved, each line is its own
    // clip with the learner's work on it, a deleted line takes its clip along, and nothing is doubled.
    void aDraftOfHandMadeClipsKeepsThemOnce_data()
    {
        QTest::addColumn<int>("clips");
        QTest::addColumn<QString>("change");
        for (const int clips : { 1, 4 })
            for (const char* change : { "edit", "delete", "reorder" })
                QTest::addRow("%d hand-made, %s a line", clips, change) << clips << QString::fromLatin1(change);
    }
    void aDraftOfHandMadeClipsKeepsThemOnce()
    {
        QFETCH(int, clips);
        QFETCH(QString, change);
        Fixture f;
        QList<QUuid> ids;
        for (int k = 1; k <= clips; ++k) {
            // The clips sit at 4-6, 8-10 and so on, each with its own translation and note and
            // marked difficult. Each is given one recordLumaro call, which the checks below expect
            // as a loop count of 1.
            const auto id = f.store->addManualClip(f.projectID, 4.0 * k, 4.0 * k + 2, QStringLiteral("Line %1").arg(k),
                QStringLiteral("tr %1").arg(k), QStringLiteral("note %1").arg(k), ClipStatus::difficult);
            QVERIFY(id);
            f.store->recordLumaro(*id, f.projectID);
            ids.append(*id);
        }
        Editor e(f);
        e.controller.loadInitialDraftIfNeeded(f.project());
        QCOMPARE(e.controller.notificationMessage(), QStringLiteral("Clips loaded."));
        QCOMPARE(e.controller.segments().size(), clips);

        std::optional<QUuid> gone;
        if (change == u"edit") {
            e.controller.clickSegment(ids[0], Qt::NoModifier);
            CaptionDraftSegment s = e.controller.segments()[0];
            s.text = QStringLiteral("Line one, fixed");
            e.controller.updatePrimarySegment(s);
        } else if (change == u"delete") {
            // The one line of a one-clip draft gives way to a new one.
            if (clips == 1)
                e.controller.addSegmentAtPlayhead();
            // The only clip when there is one, otherwise the second.
            gone = ids[clips == 1 ? 0 : 1];
            e.controller.clickSegment(*gone, Qt::NoModifier);
            e.controller.deleteSelectedSegment();
        } else {
            // The first line moves behind the last.
            const double start = 4.0 * clips + 6;
            e.controller.updateTiming(ids[0], start, start + 2);
            QCOMPARE(e.controller.segments().last().id, ids[0]);
        }
        const QList<CaptionDraftSegment> lines = e.controller.segments();
        QVERIFY(saveAndWait(e.controller));
        f.waitForProcessing();

        const ClipProject p = f.project();
        QCOMPARE(p.processStatus, ProcessStatus::completed);
        // Each draft line becomes exactly one clip, in draft order, and the clip's index is its
        // 1-based position.
        QCOMPARE(p.clips.size(), lines.size());
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const ClipEntry& clip = p.clips[i];
            QCOMPARE(clip.text, lines[i].text);
            QCOMPARE(clip.index, i + 1);
            const qsizetype k = ids.indexOf(lines[i].id);
            if (k < 0) {
                // A line added in the editor: a new clip.
                QVERIFY(!ids.contains(clip.id));
                QCOMPARE(clip.note, QString());
                continue;
            }
            // k is 0-based while the labels start at 1, hence k + 1 in the expected texts.
            QCOMPARE(clip.id, ids[k]);
            QCOMPARE(clip.note, QStringLiteral("note %1").arg(k + 1));
            QCOMPARE(clip.translation, QStringLiteral("tr %1").arg(k + 1));
            QCOMPARE(clip.status, ClipStatus::difficult);
            QCOMPARE(clip.loopCount, 1);
        }
        // The deleted line's clip is gone, not left behind beside the others.
        if (gone)
            QVERIFY(std::none_of(p.clips.cbegin(), p.clips.cend(), [&](const ClipEntry& c) { return c.id == *gone; }));
        if (change == u"edit")
            QCOMPARE(p.clips[0].text, QStringLiteral("Line one, fixed"));
        // Saved again, unchanged: still once each.
        QVERIFY(saveAndWait(e.controller));
        f.waitForProcessing();
        // The whole clip list is unchanged, so the second save neither doubled nor dropped
        // anything.
        QCOMPARE(f.project().clips, p.clips);
    }

    // Clips made by hand stay made by hand through every editor session: in the first, whose draft is
    // made from the clips, and in a later one, whose draft is the caption file the first one saved.
    // An edited line moves its clip to the times the editor shows, a merged line takes in the other
    // clip's work, a deleted line takes its clip along; nothing is doubled, not even by the run that
    // cuts the saved file again. With caption lines among them (`kinds`: c a caption line, h one
    // made by hand), a merge across the two kinds keeps the work of both clips as well.
    void handMadeClipsStayHandMadeInEverySession_data()
    {
        QTest::addColumn<bool>("later");
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("kinds");
        for (const bool later : { false, true })
            for (const char* change : { "text", "times", "merge", "delete" })
                QTest::addRow("%s session, %s", later ? "later" : "first", change)
                    << later << QString::fromLatin1(change) << QStringLiteral("hhh");
        QTest::newRow("later session, merge, a caption line takes in one made by hand")
            << true << QStringLiteral("merge") << QStringLiteral("chh");
        QTest::newRow("later session, merge, one made by hand takes in a caption line")
            << true << QStringLiteral("merge") << QStringLiteral("hch");
    }
    void handMadeClipsStayHandMadeInEverySession()
    {
        QFETCH(bool, later);
        QFETCH(QString, change);
        QFETCH(QString, kinds);
        Fixture f;
        QList<QUuid> ids;
        for (int k = 0; k < 3; ++k) {
            // The clips sit at 1-3, 5-7 and 9-11. Only the second is marked difficult, and clip k
            // gets k + 1 recordLumaro calls, which the checks below read as loop counts 1, 2 and
            // 3.
            const auto id = f.store->addManualClip(f.projectID, 4.0 * k + 1, 4.0 * k + 3,
                QStringLiteral("Hand %1").arg(k + 1), QStringLiteral("tr %1").arg(k + 1),
                QStringLiteral("note %1").arg(k + 1), k == 1 ? ClipStatus::difficult : ClipStatus::new_);
            QVERIFY(id);
            for (int n = 0; n <= k; ++n)
                f.store->recordLumaro(*id, f.projectID);
            ids.append(*id);
        }
        if (later) {
            // A first session saves the clips: the project has a caption file from then on. A line
            // that is no clip's there (as one deleted and added again) is a caption line.
            Editor first(f);
            first.controller.loadInitialDraftIfNeeded(f.project());
            QList<CaptionDraftSegment> segments = first.controller.segments();
            for (int k = 0; k < 3; ++k) {
                if (kinds[k] != u'c')
                    continue;
                // A new id and no clips make the line belong to no clip, so the save turns it into
                // a caption clip rather than keeping the hand-made one.
                segments[k].id = QUuid::createUuid();
                segments[k].clips.clear();
            }
            first.controller.setTimelineSegments(segments);
            QVERIFY(saveAndWait(first.controller));
            f.waitForProcessing();
            const ClipProject saved = f.project();
            QCOMPARE(saved.clips.size(), 3);
            for (int k = 0; k < 3; ++k) {
                // A clip is a caption clip exactly when its kind letter is c.
                QCOMPARE(bool(saved.clips[k].captionType), kinds[k] == u'c');
                if (kinds[k] != u'c')
                    continue;
                const ClipEntry& clip = saved.clips[k];
                // The caption clip has a new id, so it is tracked from here on, and it is given
                // the same translation, note, status and loop count as the hand-made clip it
                // replaced.
                ids[k] = clip.id;
                f.store->updateClip(clip.id, f.projectID, clip.startTime, clip.endTime, clip.text,
                    QStringLiteral("tr %1").arg(k + 1), QStringLiteral("note %1").arg(k + 1),
                    k == 1 ? ClipStatus::difficult : ClipStatus::new_);
                for (int n = 0; n <= k; ++n)
                    f.store->recordLumaro(clip.id, f.projectID);
            }
        }
        const ClipProject before = f.project();
        QCOMPARE(before.clips.size(), 3);
        Editor e(f);
        e.controller.loadInitialDraftIfNeeded(f.project());
        QCOMPARE(e.controller.notificationMessage(),
            later ? QStringLiteral("Captions loaded.") : QStringLiteral("Clips loaded."));
        // The second line is the one changed in every row.
        const QUuid second = e.controller.segments()[1].id;
        if (change == u"text") {
            e.controller.clickSegment(second, Qt::NoModifier);
            CaptionDraftSegment s = e.controller.segments()[1];
            s.text = QStringLiteral("Hand 2, fixed");
            e.controller.updatePrimarySegment(s);
        } else if (change == u"times") {
            e.controller.updateTiming(second, 5.5, 7.25);
        } else if (change == u"merge") {
            e.controller.clickSegment(e.controller.segments()[0].id, Qt::NoModifier);
            e.controller.clickSegment(second, Qt::ShiftModifier);
            e.controller.mergeSelectedSegments();
        } else {
            e.controller.clickSegment(second, Qt::NoModifier);
            e.controller.deleteSelectedSegment();
        }
        QVERIFY(saveAndWait(e.controller));
        f.waitForProcessing();
        ClipProject p = f.project();
        QCOMPARE(p.processStatus, ProcessStatus::completed);
        const bool merged = change == u"merge";
        // A merge or a delete leaves two clips; a text or time change keeps three.
        QCOMPARE(p.clips.size(), change == u"merge" || change == u"delete" ? 2 : 3);
        for (const ClipEntry& clip : p.clips) {
            // Every surviving clip is one of the tracked ids and keeps its kind.
            QVERIFY(ids.contains(clip.id));
            QCOMPARE(bool(clip.captionType), kinds[ids.indexOf(clip.id)] == u'c');
        }
        const auto clip = [&](int k) -> const ClipEntry* {
            // A null result means the clip no longer exists.
            const qsizetype i = p.clips.indexOfId(ids[k]);
            return i < 0 ? nullptr : &p.clips.at(i);
        };
        QVERIFY(clip(0) && clip(2));
        // The third clip is made by hand in every row, so it is not widened and keeps its start of
        // 9, its 3 loops and its note.
        QCOMPARE(clip(2)->startTime, 9.0);
        QCOMPARE(clip(2)->loopCount, 3);
        QCOMPARE(clip(2)->note, QStringLiteral("note 3"));
        if (change == u"delete" || merged) {
            QVERIFY(!clip(1));
        } else {
            QVERIFY(clip(1));
            // The second clip keeps its 2 loops and its status, and takes any new text or times.
            QCOMPARE(clip(1)->loopCount, 2);
            QCOMPARE(clip(1)->status, ClipStatus::difficult);
            QCOMPARE(clip(1)->text, change == u"text" ? QStringLiteral("Hand 2, fixed") : QStringLiteral("Hand 2"));
            QCOMPARE(clip(1)->startTime, change == u"times" ? 5.5 : 5.0);
            QCOMPARE(clip(1)->endTime, change == u"times" ? 7.25 : 7.0);
        }
        // The merged clip took in the second one's work.
        QCOMPARE(clip(0)->loopCount, merged ? 3 : 1);
        QCOMPARE(clip(0)->status, merged ? ClipStatus::difficult : ClipStatus::new_);
        QCOMPARE(clip(0)->note, merged ? QStringLiteral("note 1\nnote 2") : QStringLiteral("note 1"));
        QCOMPARE(clip(0)->translation, merged ? QStringLiteral("tr 1\ntr 2") : QStringLiteral("tr 1"));
        // (A caption clip is cut a second wider than its line at both ends.)
        QCOMPARE(clip(0)->endTime, (merged ? 7.0 : 3.0) + (kinds[0] == u'c' ? 1.0 : 0.0));

        // Cut again from the same file (a media replacement): still once each, as they were.
        f.store->importMedia(
            f.sourceFile(QStringLiteral("again.wav"), TempStorageRoot::readFile(*p.mediaFilePath)), f.projectID);
        f.store->waitForImports();
        f.waitForProcessing();
        // Cutting the same caption file again leaves the clip list exactly as it was.
        QCOMPARE(f.project().clips, p.clips);
    }

    // A save right after another, while the first's file may still be written, finds the clip the first
    // made of a line it added: one clip per line, never a second one.
    void aSaveRightAfterAnotherFindsTheClipsItMade()
    {
        Fixture f;
        f.importCaption(QStringLiteral("old.lrc"), "[00:00.20]one\n[00:00.80]two\n[00:01.00]\n");
        // Without media no run follows to cut the clips again: they are what the saves made.
        f.store->removeMedia(f.projectID);
        f.store->waitForPendingSaves();
        Editor e(f);
        e.controller.loadInitialDraftIfNeeded(f.project());
        QList<CaptionDraftSegment> segments = e.controller.segments();
        QCOMPARE(segments.size(), 2);
        // A third line "three" at 1.2-1.5, with a fresh id.
        segments.append({ QUuid::createUuid(), 3, QStringLiteral("three"), 1.2, 1.5 });
        e.controller.setSegmentsFromTimeline(segments);
        // The first save is not waited for, so the second one below may start while the first is
        // still being written.
        QVERIFY2(e.controller.saveToProject(), qPrintable(e.controller.errorMessage()));
        CaptionDraftSegment added = e.controller.segments()[2];
        e.controller.clickSegment(added.id, Qt::NoModifier);
        added.text = QStringLiteral("three, edited");
        e.controller.updatePrimarySegment(added);
        QVERIFY(saveAndWait(e.controller));
        QStringList texts;
        for (const ClipEntry& clip : f.project().clips)
            texts.append(clip.text);
        // The line added before the first save ends up as one clip that carries the later edit,
        // with no duplicate beside it.
        QCOMPARE(texts, QStringList({ "one", "two", "three, edited" }));
        QVERIFY(!e.controller.hasUnsavedChanges());
    }

    void aSaveAnswersAtOnceAndHoldsOnceOnDisk()
    {
        Fixture f;
        Editor e(f);
        e.controller.loadInitialDraftIfNeeded(f.project());
        e.controller.importPlainText(QStringLiteral("One\nTwo"));
        const auto saved = e.controller.segments();
        QSignalSpy finished(&e.controller, &CaptionEditorController::saveFinished);
        QVERIFY(e.controller.saveToProject());
        // Handed to the store's writer: the window goes on, and the draft is not saved until the list is on disk.
        QVERIFY(e.controller.isSaving());
        QVERIFY(e.controller.hasUnsavedChanges());
        QVERIFY(e.controller.notificationMessage() != QStringLiteral("LRC saved to project."));
        e.controller.addSegmentAtPlayhead(); // typing on meanwhile
        // saveFinished carries the outcome as its first argument.
        QVERIFY(finished.wait(test::mustHappenWithin()));
        QCOMPARE(finished.last().first().toBool(), true);
        QVERIFY(!e.controller.isSaving());
        QCOMPARE(e.controller.notificationMessage(), QStringLiteral("LRC saved to project."));
        // What was saved is the draft at Save; the caption added since is still unsaved.
        QCOMPARE(e.controller.savedSegments(), saved);
        QVERIFY(e.controller.hasUnsavedChanges());
        e.controller.undoCaptionEdit();
        // Undoing the caption added after Save brings the draft back to what was saved, and the
        // unsaved state clears.
        QVERIFY(!e.controller.hasUnsavedChanges());
    }

    void refusedSaveKeepsTheMessage()
    {
        Fixture f;
        Editor e(f, "0-2 1-3");
        QVERIFY(!e.controller.saveToProject());
        QCOMPARE(e.controller.errorMessage(), QStringLiteral("Caption 1 has an invalid time range."));
        // A refused save writes no caption file.
        QVERIFY(!f.project().captionFilePath);
        // Valid again, the failure stays until a successful save or import.
        e.select(2);
        auto s = e.controller.segments()[1];
        s.startTime = 2.5;
        e.controller.updatePrimarySegment(s);
        QCOMPARE(e.controller.editorStatusMessage(), QStringLiteral("Caption 1 has an invalid time range."));
        QVERIFY(saveAndWait(e.controller));
        // Only the successful save clears the earlier error.
        QVERIFY(e.controller.errorMessage().isEmpty());
    }

    void saveNeverResurrectsADeletedProject()
    {
        Fixture f;
        Editor e(f, "0-1");
        const QString projectFolder = QFileInfo(*f.project().mediaFilePath).absolutePath();
        f.store->deleteProject(f.projectID);
        // The project was deleted from the store, so the save fails and reports an error instead
        // of writing it back.
        QVERIFY(!e.controller.saveToProject());
        QCOMPARE(
            e.controller.errorMessage(), QStringLiteral("Couldn’t update captions. Couldn’t copy the imported file."));
        // The store still has no project, so the failed save brought nothing back.
        QVERIFY(!f.store->project(f.projectID));
        // The folder goes once the list without the project is on disk.
        QTRY_VERIFY(!QFileInfo::exists(projectFolder));
        // The draft is still marked unsaved because nothing reached disk.
        QVERIFY(e.controller.hasUnsavedChanges());
    }

    void saveFailsWhenTheProjectRecordIsNotWritten()
    {
        Fixture f;
        Editor e(f, "0-1");
        f.store->waitForPendingSaves();
        // projects.json can't be replaced: a folder stands in its place.
        const QString projectsFile = f.home.root() + QStringLiteral("/projects.json");
        QVERIFY(QFile::remove(projectsFile));
        QVERIFY(QDir().mkpath(projectsFile + QStringLiteral("/blocked")));
        // With projects.json blocked, the save's outcome is a failure, and the store's message
        // becomes part of the editor's error.
        QVERIFY(!saveAndWait(e.controller));
        QVERIFY(e.controller.errorMessage().startsWith(
            QStringLiteral("Couldn’t update captions. Couldn’t save projects.")));
        QVERIFY(e.controller.hasUnsavedChanges());
        // No success notification was shown.
        QVERIFY(!e.controller.notificationMessage().startsWith(QStringLiteral("LRC")));

        // Once the list can be written again, the store's old message no longer stands for this save's outcome.
        QVERIFY(QDir(projectsFile).removeRecursively());
        QVERIFY(saveAndWait(e.controller));
        QVERIFY(e.controller.errorMessage().isEmpty());
        QVERIFY(!e.controller.hasUnsavedChanges());
    }

    // An open draft follows its project: when the captions change under it (an import lands, Remove
    // Subtitles), a draft without unsaved changes takes up the new lines; one with unsaved changes keeps
    // them, says so, and its save asks before it replaces captions the learner has not seen.
    void anOpenDraftFollowsItsProject_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("unsaved");
        QTest::addColumn<QStringList>("newLines"); // what the project's captions are after the change
        const QStringList imported { "alpha", "beta", "gamma" };
        QTest::newRow("an import lands, nothing unsaved") << "import" << false << imported;
        QTest::newRow("an import lands, unsaved changes") << "import" << true << imported;
        QTest::newRow("Remove Subtitles, nothing unsaved") << "remove" << false << QStringList { "Hand" };
        QTest::newRow("Remove Subtitles, unsaved changes") << "remove" << true << QStringList { "Hand" };
    }
    void anOpenDraftFollowsItsProject()
    {
        QFETCH(QString, change);
        QFETCH(bool, unsaved);
        QFETCH(QStringList, newLines);
        Fixture f;
        f.importCaption(QStringLiteral("old.lrc"), "[00:00.20]one\n[00:00.80]two\n");
        // This hand-made line is all that remains once Remove Subtitles takes the caption lines
        // away.
        f.store->addManualClip(f.projectID, 1.5, 1.9, QStringLiteral("Hand"), {}, {}, ClipStatus::difficult);
        Editor e(f);
        e.controller.loadInitialDraftIfNeeded(f.project());
        const auto lines = [&] {
            QStringList out;
            for (const CaptionDraftSegment& s : e.controller.segments())
                out.append(s.text);
            return out;
        };
        QCOMPARE(lines(), QStringList({ "one", "two" }));
        // As typing in a line's field would.
        const auto retype = [&](qsizetype n, const QString& text) {
            CaptionDraftSegment s = e.controller.segments()[n];
            e.controller.clickSegment(s.id, Qt::NoModifier);
            s.text = text;
            e.controller.updatePrimarySegment(s);
        };
        if (unsaved)
            retype(0, QStringLiteral("one, edited"));
        if (change == u"import") {
            f.importCaption(QStringLiteral("new.lrc"), "[00:00.10]alpha\n[00:00.60]beta\n[00:01.10]gamma\n");
        } else {
            f.store->removeCaption(f.projectID);
            f.store->waitForPendingSaves();
        }
        // Lets the controller handle what the store's change queued before the checks read the
        // draft.
        QCoreApplication::processEvents();
        // The caption file path is recorded after the change, so the refused save below can be
        // shown to have left it alone.
        const QString captionBefore = f.project().captionFilePath.value_or(QString());
        if (!unsaved) {
            QCOMPARE(lines(), newLines);
            QVERIFY(!e.controller.hasUnsavedChanges());
            // A draft with nothing unsaved simply takes the new lines, with no warning and no
            // history.
            QVERIFY(!e.controller.captionsChangedUnderDraft());
            QVERIFY(!e.controller.history().canUndo());
            // The draft's own save, and the run that follows it, are no change under it.
            retype(0, newLines[0] + QStringLiteral(", edited"));
            QVERIFY(saveAndWait(e.controller));
            f.waitForProcessing();
            QCoreApplication::processEvents();
            QVERIFY(e.controller.history().canUndo());
            QVERIFY(!e.controller.captionsChangedUnderDraft());
            QCOMPARE(lines().first(), newLines[0] + QStringLiteral(", edited"));
            return;
        }
        QCOMPARE(lines(), QStringList({ "one, edited", "two" }));
        QVERIFY(e.controller.hasUnsavedChanges());
        QVERIFY(e.controller.captionsChangedUnderDraft());
        QCOMPARE(e.controller.editorStatusMessage(),
            QStringLiteral("The project’s captions changed after this draft was opened. Saving replaces them."));
        QCOMPARE(e.controller.editorStatusMessageKind(), CaptionEditorMessageKind::warning);
        // The save asks first, and nothing is replaced until the learner says yes.
        QSignalSpy asked(&e.controller, &CaptionEditorController::saveNeedsConfirmation);
        QVERIFY(!e.controller.saveToProject());
        // The save is refused and asks once through saveNeedsConfirmation, and the caption file
        // stays as it was.
        QCOMPARE(asked.count(), 1);
        QCOMPARE(f.project().captionFilePath.value_or(QString()), captionBefore);
        QSignalSpy finished(&e.controller, &CaptionEditorController::saveFinished);
        QVERIFY(e.controller.saveReplacingNewerCaptions());
        // The signal may already have fired inside saveReplacingNewerCaptions, so the count is
        // checked before waiting.
        QVERIFY(finished.count() > 0 || finished.wait(lumaro::test::mustHappenWithin()));
        QVERIFY(finished.last().first().toBool());
        f.waitForProcessing();
        QCoreApplication::processEvents();
        QVERIFY(!e.controller.hasUnsavedChanges());
        QVERIFY(!e.controller.captionsChangedUnderDraft());
        QStringList saved;
        // Only caption clips are compared, so the hand-made "Hand" clip is left out.
        for (const ClipEntry& clip : f.project().clips)
            if (clip.captionType)
                saved.append(clip.text);
        QCOMPARE(saved, QStringList({ "one, edited", "two" }));
        // The next save is the learner's own again: no question.
        retype(1, QStringLiteral("two, edited"));
        QVERIFY(saveAndWait(e.controller));
        // The count is still 1: once the replacement has been confirmed, later saves no longer
        // ask.
        QCOMPARE(asked.count(), 1);
    }

    // A save whose file can't be written says which file and why, not that a copy failed.
    void aFullDiskSaysWhatFailed()
    {
        Fixture f;
        Editor e(f, "0-1");
        f.store->waitForPendingSaves();
        {
            // Writes past a few bytes fail as on a full disk (EFBIG rather than ENOSPC).
            const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
            rlimit old {};
            QCOMPARE(::getrlimit(RLIMIT_FSIZE, &old), 0);
            rlimit tiny = old;
            // Only the soft limit is lowered, to 8 bytes, so the limit can be put back.
            tiny.rlim_cur = 8;
            QCOMPARE(::setrlimit(RLIMIT_FSIZE, &tiny), 0);
            // The guard restores the limit and the handler when the block ends, even when a
            // failing QVERIFY returns early.
            const auto restore = qScopeGuard([&] {
                ::setrlimit(RLIMIT_FSIZE, &old);
                std::signal(SIGXFSZ, oldHandler);
            });
            // The file is written off the GUI thread: the failure comes with the save's outcome.
            QVERIFY(!saveAndWait(e.controller));
            QVERIFY(!e.controller.isSaving());
        }
        QCOMPARE(e.controller.errorMessage(),
            QStringLiteral("Couldn’t update captions. The file “caption-editor.lrc” couldn’t be saved. ")
                + QString::fromLocal8Bit(std::strerror(EFBIG)));
        QVERIFY(e.controller.hasUnsavedChanges());
        // No caption file is recorded for the project.
        QVERIFY(!f.project().captionFilePath);
    }

    void unrelatedStoreMessagesDontFailASave()
    {
        Fixture f;
        Editor e(f, "0-1");
        // An error left in the store before the save is not read as this save's outcome.
        f.store->setLastError(QStringLiteral("Couldn’t open the file."));
        QVERIFY(saveAndWait(e.controller));
        QCOMPARE(e.controller.notificationMessage(), QStringLiteral("LRC saved to project."));
    }

    void importsPlainText_data()
    {
        QTest::addColumn<int>("lines");
        QTest::addColumn<double>("length");
        // Four lines at the default 3 s each end at 12.
        QTest::newRow("four lines, 3 s each") << 4 << 3.0;
        // Twenty lines at 3 s would pass 30 s, so 30 s is split evenly: 1.5 s each, ending at 30.
        QTest::newRow("twenty lines share 30 s") << 20 << 1.5;
    }
    void importsPlainText()
    {
        QFETCH(int, lines);
        QFETCH(double, length);
        Fixture f;
        Editor e(f, "0-1");
        QStringList text;
        for (int i = 0; i < lines; ++i)
            text << QStringLiteral("Line %1").arg(i + 1);
        // The import replaces the existing 0-1 caption, and one undo brings it back.
        QVERIFY(e.controller.importPlainText(text.join(u'\n')));
        QCOMPARE(e.controller.segments().size(), lines);
        QCOMPARE(*e.controller.segments().last().endTime, lines * length);
        QCOMPARE(e.controller.notificationMessage(), QStringLiteral("Text loaded."));
        QCOMPARE(e.controller.selectedSegmentID(), e.controller.segments().first().id);
        e.controller.undoCaptionEdit();
        QCOMPARE(describeDraft(e.controller), QStringLiteral("S1@0-1"));
    }

    void failedImportsChangeNothing_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("message");
        const QString prefix = QStringLiteral("Couldn’t update captions. ");
        QTest::newRow("txt chosen as captions")
            << "a.txt" << QByteArray("Hello") << prefix + "This caption format is not supported. Use LRC, SRT, or VTT.";
        QTest::newRow("not UTF-8") << "a.srt" << QByteArray("1\n00:00:01,000 --> 00:00:02,000\n\xff\xfe\n")
                                   << prefix + "Couldn’t read the caption file.";
        QTest::newRow("binary") << "a.lrc" << QByteArray("\x00\x01\x02\x89PNG", 8)
                                << prefix + "Couldn’t read the caption file.";
        // An empty file reports emptiness rather than a read error.
        QTest::newRow("empty") << "a.vtt" << QByteArray() << prefix + "The caption file is empty.";
        QTest::newRow("absurd time") << "a.srt" << QByteArray("1\n277777777:46:40,000 --> 277777777:46:41,000\nFar\n")
                                     << prefix + "Some caption timestamps are invalid.";
        // Text made only of blank lines also counts as empty.
        QTest::newRow("text without lines") << "t.txt" << QByteArray(" \n \n") << prefix + "The caption file is empty.";
    }
    void failedImportsChangeNothing()
    {
        QFETCH(QString, fileName);
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        Fixture f;
        Editor e(f, "0-1 2-3");
        e.select(2);
        // One undo step is created first, so the checks show that a failed import neither adds a
        // step nor clears the history.
        e.controller.moveSelectedSegment(-1);
        const auto before = e.controller.currentSnapshot();
        const auto history = e.controller.history().undoStack().size();
        const QString path = f.sourceFile(fileName, content);
        // Only "t.txt" goes through the plain-text import; "a.txt" goes through the timed import.
        const bool plainText = fileName.startsWith(u't');
        QVERIFY(!(plainText ? e.controller.importPlainTextFile(path) : e.controller.importTimedCaptionFile(path)));
        QCOMPARE(e.controller.errorMessage(), message);
        // A failed import leaves the draft and the selection exactly as they were.
        QCOMPARE(e.controller.currentSnapshot(), before);
        QCOMPARE(e.controller.history().undoStack().size(), history);
    }

    void importsTimedCaptionsInPlaybackOrder()
    {
        Fixture f;
        Editor e(f);
        // The upper-case extension is still recognised as SRT.
        const QString path = f.sourceFile(QStringLiteral("Lesson.SRT"),
            "1\n00:00:05,000 --> 00:00:06,000\nLater\n\n2\n00:00:01,000 --> 00:00:02,000\nEarlier\n");
        QVERIFY(e.controller.importTimedCaptionFile(path));
        // The lines are sorted into playback order and renumbered from index 1.
        QCOMPARE(describeDraft(e.controller), QStringLiteral("Earlier@1-2 Later@5-6"));
        QCOMPARE(e.controller.segments().first().index, 1);
        QCOMPARE(e.controller.notificationMessage(), QStringLiteral("Timed captions loaded."));
        // Imported captions count as unsaved.
        QVERIFY(e.controller.hasUnsavedChanges());
    }

    void notificationsLiveTheirOwnTime()
    {
        Fixture f;
        ManualPlaybackClock clock;
        CaptionEditorAudioController audio(nullptr);
        CaptionEditorController controller(
            f.store.get(), f.projectID, &audio, LumaroLanguage::english, nullptr, &clock);
        controller.showCaptionEditorNotification(QStringLiteral("First"), LumaroNotificationKind::success);
        // "First" is shown at 0 ms and "Second" at 1000 ms.
        clock.advance(1000);
        controller.showCaptionEditorNotification(QStringLiteral("Second"), LumaroNotificationKind::success);
        clock.advance(1600); // the first one's time has run out
        // At 2600 ms "Second" is still shown, 1600 ms after it appeared, so its time runs from its
        // own showing.
        QCOMPARE(controller.notificationMessage(), QStringLiteral("Second"));
        clock.advance(800);
        // By 3400 ms, 2400 ms after it appeared, "Second" has gone too.
        QVERIFY(controller.notificationMessage().isEmpty());
    }

    void playPauseRoutingAndPublishing()
    {
        Fixture f;
        Editor e(f, "0-1");
        QList<CaptionEditorPlaybackReport> reports;
        QObject context;
        CommandCenter::defaultCenter().addObserver(CommandName::lumaroCaptionEditorPlaybackChanged, &context,
            [&](const CommandNotification& n) { reports << CaptionEditorPlaybackReport::fromUserInfo(n.userInfo); });
        // No player: a request for this editor does nothing and publishes nothing.
        CommandCenter::defaultCenter().post(CommandName::lumaroPlayPauseRequested,
            LumaroPlaybackCommandTarget(LumaroPlaybackCommandTarget::captionEditor).userInfo(f.projectID));
        // With no player, a play/pause request aimed at this project's caption editor publishes
        // nothing.
        QVERIFY(reports.isEmpty());
        e.controller.publishInactiveCaptionEditorPlaybackState();
        QCOMPARE(reports.size(), 1);
        QCOMPARE(reports.first().projectID, f.projectID);
        // Publishing the inactive state sends exactly one report, for this project, with the
        // inactive playback state.
        QCOMPARE(reports.first().playback, LumaroPlaybackSurfaceState::inactive());
    }
};

QTEST_MAIN(TestCaptionEditorController)
#include "tst_caption_editor_controller.moc"
