/*
 * Tests the caption editor rules that split, merge, insert, push, sort, range-select and re-time
 * draft segments. As the expected strings show, the builder's draft() turns a space-separated
 * layout of "start-end" tokens into segments with texts S1, S2, and so on, where a missing side
 * means that time is absent. describe() prints segments back as "text@start-end", and draftID(n)
 * is the id of the nth built segment. The rules either return new lists or, for the push
 * functions, edit the given list in place, and the slots compare the results as strings.
 */
#include "captions/CaptionEditorDraftRules.h"
#include "support/CaptionDraftBuilder.h"

#include <QTest>

using namespace lumaro;
using namespace lumaro::testing;
namespace Rules = lumaro::CaptionEditorDraftRules;

class TestCaptionEditorDraftRules : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void splitsText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("first"); // empty: no split
        QTest::addColumn<QString>("second");
        // Lines are split between halves with the smaller share first (three lines split 1+2, five
        // split 2+3), and sentence ends win over word gaps. Whitespace runs and CR or CRLF are
        // normalised, blank lines are dropped, and one word or blank text gives no split.
        QTest::newRow("two words") << "Hello world"
                                   << "Hello"
                                   << "world";
        QTest::newRow("three lines 1+2") << "a\nb\nc"
                                         << "a"
                                         << "b\nc";
        QTest::newRow("five lines 2+3") << "a\nb\nc\nd\ne"
                                        << "a\nb"
                                        << "c\nd\ne";
        QTest::newRow("sentences before words") << "One. Two."
                                                << "One."
                                                << "Two.";
        QTest::newRow("crlf and inner runs") << "A  \t x\r\nB\t\tb"
                                             << "A x"
                                             << "B b";
        QTest::newRow("lone cr") << "A\rB"
                                 << "A"
                                 << "B";
        QTest::newRow("blank lines dropped") << "\n\nA\n \nB\n"
                                             << "A"
                                             << "B";
        QTest::newRow("one word") << "Hello"
                                  << ""
                                  << "";
        QTest::newRow("empty") << ""
                               << ""
                               << "";
        QTest::newRow("only spaces") << "  \t \n "
                                     << ""
                                     << "";
        // The ideographic space counts as a word gap.
        QTest::newRow("ideographic space splits words")
            << QString::fromUtf8("你好\u3000世界") << QString::fromUtf8("你好") << QString::fromUtf8("世界");
    }
    void splitsText()
    {
        QFETCH(QString, text);
        QFETCH(QString, first);
        QFETCH(QString, second);
        const auto parts = Rules::splitText(text);
        // An empty expected first half stands for "no split", so the returned optional must be
        // empty.
        if (first.isEmpty()) {
            QVERIFY(!parts);
            return;
        }
        QVERIFY(parts);
        QCOMPARE(parts->first, first);
        QCOMPARE(parts->second, second);
    }

    void splitsSegmentTimes_data()
    {
        QTest::addColumn<QString>("segment");
        QTest::addColumn<QString>("expected");
        // A valid range is halved at its midpoint, so 10-14 becomes 10-12 and 12-14. Without a
        // valid range, the first half keeps the times as they were and the second half is untimed.
        QTest::newRow("valid range halves") << "10-14"
                                            << "Hello@10-12 world@12-14";
        QTest::newRow("no times") << "-"
                                  << "Hello@- world@-";
        QTest::newRow("start only stays") << "4-"
                                          << "Hello@4- world@-";
        QTest::newRow("empty range stays") << "5-5"
                                           << "Hello@5-5 world@-";
    }
    void splitsSegmentTimes()
    {
        QFETCH(QString, segment);
        QFETCH(QString, expected);
        CaptionDraftSegment s = draft(segment).first();
        s.index = 7;
        s.text = QStringLiteral("Hello world");
        const auto result = Rules::split(s);
        QVERIFY(result);
        QCOMPARE(describe({ result->first, result->second }), expected);
        // The first half keeps the original id and index 7; the second half gets a new id and the
        // next index, 8.
        QCOMPARE(result->first.id, s.id);
        QCOMPARE(result->first.index, 7);
        QCOMPARE(result->second.index, 8);
        QVERIFY(!result->second.id.isNull() && result->second.id != s.id);
    }

    void mergesTheWholeRun()
    {
        QList<CaptionDraftSegment> segments = draft("0-1 1-2 2-3 3-4 4- 5-6");
        segments[2].text = QStringLiteral("  ");
        segments[3].text = QStringLiteral(" four \n");
        // Selecting rows 2 and 5 takes in the whole run between them. rangeStart 1 is row 2's
        // zero-based position, and rangeEnd 5 lies one past row 5's.
        const auto merge = Rules::mergeSelection(segments, { draftID(2), draftID(5) });
        QVERIFY(merge);
        QCOMPARE(merge->rangeStart, 1);
        QCOMPARE(merge->rangeEnd, 5);
        // Blank row 3 is dropped, row 4's text is trimmed, and the pieces are joined with single
        // spaces.
        QCOMPARE(merge->mergedText, QStringLiteral("S2 four S5"));
        QCOMPARE(merge->startTime, 1.0);
        QCOMPARE(merge->endTime, std::nullopt); // row 5 has no end: copied as absent

        // Merging needs at least two rows that are in the draft; one row, or unknown ids, give no
        // merge.
        QVERIFY(!Rules::mergeSelection(segments, { draftID(2) }));
        QVERIFY(!Rules::mergeSelection(segments, { draftID(40), draftID(41) }));
    }

    // The merged line spans from the earliest start to the latest end of the lines it takes in (one
    // may lie inside another, or two share their times), and stands for all their clips, in line
    // order and each once; both halves of a split stand for the whole line's clips.
    void mergeAndSplitCarryTheClips_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("end");
        QTest::newRow("neighbours") << "1-3 5-7" << 1.0 << 7.0;
        QTest::newRow("the second inside the first") << "1-4 2-3" << 1.0 << 4.0;
        QTest::newRow("the same times") << "1-3 1-3" << 1.0 << 3.0;
        QTest::newRow("the second overlapping the first") << "1-5 2-4 3-6" << 1.0 << 6.0;
    }
    void mergeAndSplitCarryTheClips()
    {
        QFETCH(QString, layout);
        QFETCH(double, start);
        QFETCH(double, end);
        QList<CaptionDraftSegment> segments = draft(layout);
        const QUuid shared = QUuid::createUuid();
        QList<QUuid> expected;
        QSet<QUuid> selected;
        for (CaptionDraftSegment& s : segments) {
            // Each line lists its own new clip and then the clip shared by all lines.
            s.clips = { QUuid::createUuid(), shared };
            expected.append(s.clips.first());
            selected.insert(s.id);
        }
        // The shared clip appears once, right after the first line's own clip, because clips are
        // collected in line order without repeats.
        expected.insert(1, shared);
        const auto merge = Rules::mergeSelection(segments, selected);
        QVERIFY(merge);
        QCOMPARE(merge->startTime, start);
        QCOMPARE(merge->endTime, end);
        QCOMPARE(merge->clips, expected);

        CaptionDraftSegment line = segments.first();
        line.text = QStringLiteral("Hello world");
        const auto split = Rules::split(line);
        QVERIFY(split);
        // Both halves of a split carry the whole line's clip list.
        QCOMPARE(split->first.clips, line.clips);
        QCOMPARE(split->second.clips, line.clips);
    }

    void insertsWithFittedTiming_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("after"); // 0: no id; -1: an id not in the draft
        QTest::addColumn<QString>("inserted");
        QTest::addColumn<QString>("expected");
        // An inserted start before the predecessor's end moves to that end (1 becomes 5), keeping
        // the 3 s length. Later rows shift by the resulting overlap, here 2 s. An untimed insert
        // gets 3 s, 0.6 s after a start-only predecessor.
        QTest::newRow("after 0-5, start 1 placed at 5, later shifted 2 s") << "0-5 6-9 12-13" << 1 << "1-4"
                                                                           << "S1@0-5 N@5-8 S2@8-11 S3@14-15";
        QTest::newRow("own start kept when before next") << "0-5 20-22" << 1 << "9-12"
                                                         << "S1@0-5 N@9-12 S2@20-22";
        QTest::newRow("predecessor with start only") << "4-" << 1 << "-"
                                                     << "S1@4- N@4.6-7.6";
        QTest::newRow("predecessor without times keeps own start") << "- " << 1 << "7-"
                                                                   << "S1@- N@7-10";
        // With no id the segment goes first, and a negative start is raised to 0.
        QTest::newRow("at position 0, negative start becomes 0") << "" << 0 << "-2-1"
                                                                 << "N@0-3";
        QTest::newRow("unknown id appends") << "0-5" << -1 << "-"
                                            << "S1@0-5 N@5-8";
    }
    void insertsWithFittedTiming()
    {
        QFETCH(QString, before);
        QFETCH(int, after);
        QFETCH(QString, inserted);
        QFETCH(QString, expected);
        CaptionDraftSegment s;
        s.id = QUuid::createUuid();
        s.text = QStringLiteral("N");
        // The "-2-1" row sets only a start of -2 directly instead of reading the times from
        // draft(); "-" leaves both times absent.
        if (inserted == QStringLiteral("-2-1")) {
            s.startTime = -2.0;
        } else if (inserted != QStringLiteral("-")) {
            const CaptionDraftSegment parsed = draft(inserted).first();
            s.startTime = parsed.startTime;
            s.endTime = parsed.endTime;
        }
        // A positive row number names an existing row, 0 leaves the id empty, and a negative value
        // gives a fresh id that is not in the draft.
        std::optional<QUuid> afterID;
        if (after > 0)
            afterID = draftID(after);
        else if (after < 0)
            afterID = QUuid::createUuid();
        const auto result = Rules::insert(s, draft(before), afterID);
        QCOMPARE(describe(result), expected);
        // The result is renumbered 1..n after the insert.
        for (qsizetype i = 0; i < result.size(); ++i)
            QCOMPARE(result[i].index, i + 1);
    }

    void pushesFollowing()
    {
        auto segments = draft("0-5 3-4 4.5-6 9-10 -");
        // From position 0, each later timed row that overlaps its predecessor moves to that end
        // and keeps its length, so 3-4 becomes 5-6 and 4.5-6 becomes 6-7.5. The row at 9-10 no
        // longer overlaps and the untimed row is skipped.
        Rules::pushFollowingTimedSegments(0, segments);
        QCOMPARE(describe(segments), QStringLiteral("S1@0-5 S2@5-6 S3@6-7.5 S4@9-10 S5@-"));
        auto last = draft("0-5 3-4");
        // Position 1 is the last row, so nothing follows it and even the overlapping S2 stays put.
        Rules::pushFollowingTimedSegments(1, last);
        QCOMPARE(describe(last), QStringLiteral("S1@0-5 S2@3-4"));
    }

    void pushesPrior_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("expected");
        // An earlier overlapping row is moved to end at the start of the row after it, keeping its
        // length, so 2-8 before 7-9 becomes 1-7.
        QTest::newRow("fits before") << "2-8 7-9" << 1 << "S1@1-7 S2@7-9";
        QTest::newRow("no overlap") << "0-1 2-3" << 1 << "S1@0-1 S2@2-3";
        // Ending S1 at 1 would push its start below zero. S1 is laid from 0 instead, and the row
        // at the position and every later row shift by the 2 s overshoot.
        QTest::newRow("below zero: laid from 0, all later shift") << "0-3 1-2 10-11" << 1 << "S1@0-3 S2@3-4 S3@12-13";
        QTest::newRow("stacked from zero") << "0-2 0.5-1.5 1-3" << 2 << "S1@0-2 S2@2-3 S3@3-5";
        QTest::newRow("untimed skipped") << "2-8 - 7-9" << 2 << "S1@1-7 S2@- S3@7-9";
    }
    void pushesPrior()
    {
        QFETCH(QString, before);
        QFETCH(int, position);
        QFETCH(QString, expected);
        auto segments = draft(before);
        Rules::pushPriorTimedSegments(position, segments);
        QCOMPARE(describe(segments), expected);
    }

    void sortsByPlaybackTime()
    {
        auto segments = draft("- 5-6 - 2-3 5-7");
        // Timed rows are ordered by start with ties broken by end, so 5-6 comes before 5-7.
        // Untimed rows follow in list order, and all rows are renumbered.
        const auto sorted = Rules::sortedByPlaybackTime(segments);
        QCOMPARE(describe(sorted), QStringLiteral("S4@2-3 S2@5-6 S5@5-7 S1@- S3@-"));
        for (qsizetype i = 0; i < sorted.size(); ++i)
            QCOMPARE(sorted[i].index, i + 1);
    }

    void rangesSelections()
    {
        const auto segments = draft("0-1 1-2 2-3 3-4");
        const QSet<QUuid> expected { draftID(2), draftID(3), draftID(4) };
        // The selection is inclusive of both ends and the same whichever end comes first.
        QCOMPARE(Rules::rangeSelection(draftID(2), draftID(4), segments), expected);
        QCOMPARE(Rules::rangeSelection(draftID(4), draftID(2), segments), expected);
        // An endpoint id that is not in the list, or an empty list, gives an empty set.
        QVERIFY(Rules::rangeSelection(draftID(2), draftID(9), segments).isEmpty());
        QVERIFY(Rules::rangeSelection(draftID(1), draftID(1), {}).isEmpty());
    }

    // A drag pushes the captions it overlaps in playback order, never the untimed ones nor ones it does not touch.
    void timelineTimingPushesInPlaybackOrder_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("dragged");
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("end");
        QTest::addColumn<QString>("expected");
        // Dragging S1 to 1-4 pushes S2 to start at 4, keeping its 2 s. Dragging S2 to 2.5-4.5
        // pulls S1 back to end at 2.5, keeping its 2 s.
        QTest::newRow("pushes following neighbour") << "0-2 3-5 10-12" << 1 << 1.0 << 4.0 << "S1@1-4 S2@4-6 S3@10-12";
        QTest::newRow("pushes prior neighbour")
            << "1-3 4-6 10-12" << 2 << 2.5 << 4.5 << "S1@0.5-2.5 S2@2.5-4.5 S3@10-12";
        QTest::newRow("untimed caption at list end moves no timed caption")
            << "0-2 3-5 8-9 -" << 4 << 4.0 << 7.0 << "S1@0-2 S2@2-4 S3@8-9 S4@4-7";
        // S2 dragged onto 1-2 overlaps S1, which cannot end at 1 without going below zero. S1
        // stays at 0-3, S2 is moved to 3-4, and S3 is left alone.
        QTest::newRow("prior past zero shifts nothing it does not touch")
            << "0-3 4-5 20-21" << 2 << 1.0 << 2.0 << "S1@0-3 S2@3-4 S3@20-21";
        QTest::newRow("clamps start and minimum length") << "5-6" << 1 << -2.0 << -1.0 << "S1@0-0.6";
    }
    void timelineTimingPushesInPlaybackOrder()
    {
        QFETCH(QString, before);
        QFETCH(int, dragged);
        QFETCH(double, start);
        QFETCH(double, end);
        QFETCH(QString, expected);
        const auto result = Rules::applyingTimelineTiming(draft(before), draftID(dragged), start, end);
        QCOMPARE(describe(result), expected);
    }
};

// Runs the slots under a console application object without a GUI.
QTEST_GUILESS_MAIN(TestCaptionEditorDraftRules)
#include "tst_caption_editor_draft_rules.moc"
