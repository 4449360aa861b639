/*
 * Drives the caption timeline's hit testing and pointer handling. The engine turns each segment
 * into a bar at 16 pt plus its start times the points per second, in a lane picked from its index.
 * It also decides whether a point starts a move or a resize of either edge. The interaction object
 * takes begin, continue and end calls in that order and changes segment times, the selection, a
 * pending seek or a marquee, clearing its drag state on release.
 */
#include "captions/CaptionTimelineInteraction.h"
#include "support/CaptionDraftBuilder.h"

#include <QTest>

using namespace lumaro;
using namespace lumaro::testing;
using Mode = CaptionTimelineInteractionMode;
Q_DECLARE_METATYPE(lumaro::CaptionTimelineInteractionMode)

namespace {

// Presses at `from`, drags through `through` and releases.
void pressDragRelease(CaptionTimelineInteraction& timeline, QPointF from, const QList<QPointF>& through,
    Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    timeline.beginInteraction(from, modifiers);
    for (QPointF p : through)
        timeline.continueInteraction(p);
    timeline.endInteraction();
}

// The y of lane n's middle.
double laneY(int lane)
{
    // Lane 0's top is at y 58, lanes are 34 pt apart and bars are 28 pt high, so adding 14 gives a
    // bar's vertical middle; lane 2 gives 140.
    return 58 + 34 * lane + 14;
}

} // namespace

class TestCaptionTimelineInteraction : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void barGeometry()
    {
        // At 62 pt per second, a 2-3 s bar starts at 16 + 2*62 = 140 and is 62 pt wide. Each
        // resize zone is 28% of that width.
        CaptionTimelineInteractionEngine e(62, 30, 222);
        QCOMPARE(e.barRect(draft("2-3").first()), QRectF(140, 58, 62, 28));
        QCOMPARE(CaptionTimelineInteractionEngine::resizeZoneWidth(QRectF(140, 58, 62, 28)), 0.28 * 62);

        // At half the scale, a 0.2 s segment is still drawn 0.6 s wide, which is 18.6 pt. Its hit
        // area widens to 28 pt about the same centre, with zones of 0.28*28 = 7.84 pt.
        CaptionTimelineInteractionEngine half(31, 30, 222);
        CaptionDraftSegment tiny = draft("1-1.2").first();
        QCOMPARE(half.barRect(tiny).width(), 0.6 * 31);
        QCOMPARE(half.hitRect(tiny).width(), 28.0);
        QCOMPARE(half.hitRect(tiny).center().x(), half.barRect(tiny).center().x());
        QCOMPARE(CaptionTimelineInteractionEngine::resizeZoneWidth(half.hitRect(tiny)), 7.84);

        // Untimed: drawn from 0 for 3 s; end only: 3 s before nothing, from 0.
        QCOMPARE(e.barRect(draft("-").first()), QRectF(16, 58, 3 * 62, 28));
    }

    void lanesFollowNumbers_data()
    {
        QTest::addColumn<double>("height");
        QTest::addColumn<int>("lanes");
        QTest::addColumn<double>("sixthY");
        // Heights below 222 are raised to it. Index 6 lands in lane 0 with 5 lanes and in lane 5
        // with 6 lanes, so lanes repeat through the 1-based index.
        QTest::newRow("222") << 222.0 << 5 << 58.0;
        QTest::newRow("smaller raised to 222") << 100.0 << 5 << 58.0;
        QTest::newRow("300") << 300.0 << 6 << 58.0 + 5 * 34;
    }
    void lanesFollowNumbers()
    {
        QFETCH(double, height);
        QFETCH(int, lanes);
        QFETCH(double, sixthY);
        CaptionTimelineInteractionEngine e(62, 30, height);
        QCOMPARE(e.laneCount(), lanes);
        CaptionDraftSegment sixth = draft("0-1").first();
        sixth.index = 6;
        QCOMPARE(e.barRect(sixth).y(), sixthY);
    }

    void hitModes_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<Mode>("mode");
        // The 140-202 bar has 17.36 pt zones: 150 lies in the left zone, 190 lies past 202 - 17.36
        // = 184.64, and 170 lies between them.
        QTest::newRow("left zone") << 150.0 << Mode::resizeStart;
        QTest::newRow("middle") << 170.0 << Mode::move;
        QTest::newRow("right zone") << 190.0 << Mode::resizeEnd;
    }
    void hitModes()
    {
        QFETCH(double, x);
        QFETCH(Mode, mode);
        CaptionTimelineInteractionEngine e(62, 30, 222);
        const auto hit = e.hit(draft("2-3"), QPointF(x, 70));
        QVERIFY(hit);
        QCOMPARE(hit->mode, mode);
        QCOMPARE(hit->displayStartTime, 2.0);
        QVERIFY(!e.hit(draft("2-3"), QPointF(x, 20)));
    }

    void topmostBarWins()
    {
        auto segments = draft("1-4 2-5");
        segments[1].index = 6; // same lane as the first with 5 lanes
        CaptionTimelineInteractionEngine e(62, 30, 222);
        // x 202 is at 3 s, inside both bars of lane 0. The hit goes to the segment that comes
        // later in the list.
        QCOMPARE(e.hit(segments, QPointF(3 * 62 + 16, laneY(0)))->segmentID, draftID(2));
    }

    void dragTiming_data()
    {
        QTest::addColumn<QString>("segment");
        QTest::addColumn<double>("pressX");
        QTest::addColumn<double>("releaseX");
        QTest::addColumn<QString>("expected");
        // Bars at 62 pt per second, 30 s timeline.
        QTest::newRow("move by 2 s") << "2-3" << 171.0 << 295.0 << "S1@4-5";
        QTest::newRow("move clamped at 0") << "2-3" << 171.0 << 0.0 << "S1@0-1";
        QTest::newRow("move clamped at end") << "2-3" << 171.0 << 5000.0 << "S1@29-30";
        // The 0.3 s bar is drawn 37.2 pt wide, so 159 is its middle. Besides moving the bar 1 s,
        // the drag also stores the 0.6 s minimum length.
        QTest::newRow("short bar becomes 0.6 s") << "2-2.3" << 159.0 << 221.0 << "S1@3-3.6";
        QTest::newRow("resize start below 0 clamps") << "0-0.5" << 17.0 << -200.0 << "S1@0-0.6";
        QTest::newRow("resize end stops at start + 0.6") << "2-3" << 199.0 << 0.0 << "S1@2-2.6";
        QTest::newRow("untimed gains times") << "-" << 100.0 << 131.0 << "S1@0.5-3.5";
    }
    void dragTiming()
    {
        QFETCH(QString, segment);
        QFETCH(double, pressX);
        QFETCH(double, releaseX);
        QFETCH(QString, expected);
        CaptionTimelineInteraction t;
        t.segments = draft(segment);
        pressDragRelease(t, QPointF(pressX, laneY(0)), { QPointF(releaseX, laneY(0)) });
        QCOMPARE(describe(t.segments), expected);
        QCOMPARE(t.selectedSegmentID, draftID(1));
        QVERIFY(!t.activeDrag && t.cursor == CaptionTimelineInteraction::Cursor::arrow);
    }

    void emptySpaceSeeksOrMarquees()
    {
        CaptionTimelineInteraction t;
        t.segments = draft("0-1 5-6 10-11");
        // Press and release without a host: no selection change; the pending seek is what matters.
        t.beginInteraction(QPointF(10, 200), Qt::NoModifier);
        // x 10 is left of the 16 pt origin, so the seek clamps to 0. y 200 is in lane 4, which has
        // no bar.
        QCOMPARE(t.pendingSeekTime, 0.0);
        t.continueInteraction(QPointF(12, 200)); // 2 pt: still a seek
        QCOMPARE(t.pendingSeekTime, 0.0);
        t.continueInteraction(QPointF(10, 203)); // 3 pt: a marquee, no seek
        QVERIFY(!t.pendingSeekTime && t.marqueeSelectionRect);
        t.endInteraction();
        QVERIFY(t.selectedSegmentIDs.isEmpty());

        t.beginInteraction(QPointF(99999, 200), Qt::NoModifier);
        QCOMPARE(t.pendingSeekTime, 30.0);
        t.clearInteractionState();

        // A marquee over bars 1 and 3 in different lanes selects 1 to 3.
        pressDragRelease(t, QPointF(30, 40), { QPointF(16 + 10.5 * 62, laneY(2) + 4) });
        // The rectangle spans x 30-667 (10.5 s) and y 40-144. It reaches bar 1 (x 16-78, lane 0),
        // bar 2 in lane 1 and bar 3 (x 636-698, lane 2), and the last of these becomes current.
        QCOMPARE(t.selectedSegmentIDs, QSet<QUuid>({ draftID(1), draftID(2), draftID(3) }));
        QCOMPARE(t.selectedSegmentID, draftID(3));
    }

    void groupPressCollapsesOrMoves()
    {
        CaptionTimelineInteraction t;
        t.segments = draft("1-2 3-4 5-6");
        t.selectedSegmentIDs = { draftID(1), draftID(2), draftID(3) };
        t.selectedSegmentID = draftID(3);
        const QPointF middleOfSecond(16 + 3.5 * 62, laneY(1));

        // Moves together, stays selected.
        pressDragRelease(t, middleOfSecond, { middleOfSecond + QPointF(31, 0), middleOfSecond + QPointF(62, 0) });
        QCOMPARE(describe(t.segments), QStringLiteral("S1@2-3 S2@4-5 S3@6-7"));
        QCOMPARE(t.selectedSegmentIDs.size(), 3);

        // Without movement the press collapses the selection to the pressed bar.
        const QPointF moved = middleOfSecond + QPointF(62, 0);
        // After the move the second bar spans 4-5 s, so this point is its middle. A press and
        // release with no move in between ends the group selection.
        pressDragRelease(t, moved, {});
        QCOMPARE(t.selectedSegmentIDs, QSet<QUuid>({ draftID(2) }));
        QCOMPARE(t.selectedSegmentID, draftID(2));
    }

    void commandPressDeselectsThenDragsAlone()
    {
        CaptionTimelineInteraction t;
        t.segments = draft("1-2 3-4 5-6");
        t.selectedSegmentIDs = { draftID(1), draftID(2), draftID(3) };
        t.selectedSegmentID = draftID(3);
        const QPointF middleOfThird(16 + 5.5 * 62, laneY(2));
        // With Control held, the 62 pt drag moves only the pressed third bar by 1 s and leaves the
        // other two selected bars in place.
        pressDragRelease(t, middleOfThird, { middleOfThird + QPointF(62, 0) }, Qt::ControlModifier);
        QCOMPARE(describe(t.segments), QStringLiteral("S1@1-2 S2@3-4 S3@6-7"));
    }
};

QTEST_GUILESS_MAIN(TestCaptionTimelineInteraction)
#include "tst_caption_timeline_interaction.moc"
