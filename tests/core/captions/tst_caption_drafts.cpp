/*
 * Exercises the caption draft pipeline with Qt Test data-driven slots. The factory builds numbered
 * segments from plain text, caption file content or clips, and the validator reports per-segment
 * and ordering issues. The serializer writes LRC or throws a LumaroError, and the parser reads
 * that LRC back for round-trip checks. The anonymous-namespace helpers build segments with fresh
 * ids, turn serializer throws into an error kind or a marker string, and reduce segments to time
 * pairs so rows can compare timing. Each _data slot declares columns and rows that its matching
 * slot reads by column name with QFETCH.
 */
#include "captions/CaptionDraftFactory.h"
#include "captions/CaptionDraftValidator.h"
#include "captions/CaptionParser.h"
#include "captions/CaptionSerializer.h"
#include "model/ClipEntry.h"
#include "support/LumaroError.h"

#include <QTest>

#include <limits>

using namespace lumaro;

using Segments = QList<CaptionDraftSegment>;
using Issue = CaptionDraftValidationIssue;
using Issues = QList<CaptionDraftValidationIssue>;
using Kind = LumaroError::Kind;

// These types must be registered as metatypes before QTest can use them as addColumn columns and
// QFETCH targets.
Q_DECLARE_METATYPE(CaptionDraftSegment)
Q_DECLARE_METATYPE(CaptionDraftValidationIssue)
Q_DECLARE_METATYPE(LumaroError::Kind)

namespace {

// Non-finite values let rows check that a NaN or infinite duration counts as absent, and that a
// NaN or infinite time is an invalid range.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Brace order is id, index, text, start, end, so any later member (such as the clip list) stays
// default. Each call draws a new random id, so two seg() results never share an id.
CaptionDraftSegment seg(
    qint64 index, const QString& text, std::optional<double> start, std::optional<double> end = std::nullopt)
{
    return { QUuid::createUuid(), index, text, start, end };
}

// Gives the kind of the LumaroError the serializer throws, or nullopt when writing succeeds, so
// refusal rows compare one optional value. Exceptions of other types are not caught.
std::optional<Kind> writeError(const Segments& segments, bool allowsOverlaps)
{
    try {
        CaptionSerializer::serializeLRC(segments, allowsOverlaps);
    } catch (const LumaroError& error) {
        return error.kind();
    }
    return std::nullopt;
}

// On a throw this returns "<error: description>" instead, so a failed write shows up as the actual
// string in the QCOMPARE diff rather than aborting the slot.
QString written(const Segments& segments, bool allowsOverlaps)
{
    try {
        return CaptionSerializer::serializeLRC(segments, allowsOverlaps);
    } catch (const LumaroError& error) {
        return QStringLiteral("<error: %1>").arg(error.description());
    }
}

using Times = QList<QPair<double, double>>;

// A missing start or end becomes -1, which keeps an absent time distinct from 0. For example, a
// segment starting at 4 with no end gives the pair (4, -1).
Times timesOf(const Segments& segments)
{
    Times out;
    for (const auto& s : segments)
        out.append({ s.startTime.value_or(-1), s.endTime.value_or(-1) });
    return out;
}

} // namespace

class TestCaptionDrafts : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The rows expect each line to get duration / line count when that is under 3 s (10 s over
    // five lines gives 2 s each) and 3 s otherwise. A millisecond is kept per line, so 0.001 s
    // over three lines runs to 0.003 s.
    void plainTextTiming_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<double>>("duration");
        QTest::addColumn<Times>("times");
        const QString five = QStringLiteral("one\ntwo\nthree\nfour\nfive");
        const Times threeSeconds { { 0, 3 }, { 3, 6 }, { 6, 9 }, { 9, 12 }, { 12, 15 } };
        QTest::newRow("shared out over a short timeline")
            << five << std::optional(10.0) << Times { { 0, 2 }, { 2, 4 }, { 4, 6 }, { 6, 8 }, { 8, 10 } };
        QTest::newRow("long timeline") << five << std::optional(100.0) << threeSeconds;
        QTest::newRow("no timeline") << five << std::optional<double>() << threeSeconds;
        // A duration that is not a positive finite number counts as absent.
        QTest::newRow("zero duration") << five << std::optional(0.0) << threeSeconds;
        QTest::newRow("negative duration") << five << std::optional(-4.0) << threeSeconds;
        QTest::newRow("nan duration") << five << std::optional(kNaN) << threeSeconds;
        QTest::newRow("infinite duration") << five << std::optional(kInf) << threeSeconds;
        QTest::newRow("tiny timeline keeps a millisecond each")
            << "a\nb\nc" << std::optional(0.001) << Times { { 0, 0.001 }, { 0.001, 0.002 }, { 0.002, 0.003 } };
        QTest::newRow("two lines share the timeline")
            << "a\nb" << std::optional(5.0) << Times { { 0, 2.5 }, { 2.5, 5 } };
        // Text that is only whitespace yields no segments at all, not one blank segment.
        QTest::newRow("nothing to split") << " \n\t" << std::optional(10.0) << Times {};
    }
    void plainTextTiming()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<double>, duration);
        QFETCH(Times, times);
        const Segments segments = CaptionDraftFactory::segmentsFromPlainText(text, duration);
        const Times actual = timesOf(segments);
        // Sizes are compared first so the indexed loop below cannot read past either list.
        QCOMPARE(actual.size(), times.size());
        for (qsizetype i = 0; i < times.size(); ++i) {
            // A 1e-9 tolerance absorbs floating-point error in the shared-out steps. The failure
            // message prints the actual pair for the failing segment.
            QVERIFY2(qAbs(actual[i].first - times[i].first) < 1e-9 && qAbs(actual[i].second - times[i].second) < 1e-9,
                qPrintable(QStringLiteral("segment %1: %2-%3").arg(i).arg(actual[i].first).arg(actual[i].second)));
            // Indexes are 1-based: the segment at position i carries index i + 1.
            QCOMPARE(segments[i].index, i + 1);
        }
    }

    void plainTextDraftsAlwaysValidate()
    {
        // Shared-out steps such as 100.1 / 199 put start + step an ulp past the next start.
        for (int n : { 2, 7, 30, 199, 400 }) {
            QStringList lines;
            for (int i = 0; i < n; ++i)
                lines.append(QStringLiteral("line %1").arg(i));
            for (double duration : { 100.1, 10.0, 7.3, 0.5, 0.05 }) {
                const Segments segments = CaptionDraftFactory::segmentsFromPlainText(lines.join(u'\n'), duration);
                QCOMPARE(segments.size(), n);
                // Overlaps are disallowed here, so any rounding in the step that let one line's
                // end pass the next line's start would surface as a validator issue.
                QVERIFY2(CaptionDraftValidator::issues(segments, false).isEmpty(),
                    qPrintable(QStringLiteral("%1 lines over %2 s").arg(n).arg(duration)));
            }
        }
    }

    void plainTextSegmentsAreNewAndNumbered()
    {
        // Passing {} means no duration. Two sentences on one input line still become two segments.
        const Segments segments = CaptionDraftFactory::segmentsFromPlainText("Hello there. How are you?", {});
        QCOMPARE(segments.size(), 2);
        QCOMPARE(segments[0].text, QStringLiteral("Hello there."));
        QCOMPARE(segments[1].text, QStringLiteral("How are you?"));
        // Each segment gets a non-null id of its own.
        QVERIFY(!segments[0].id.isNull());
        QVERIFY(segments[0].id != segments[1].id);
    }

    void captionContentAndClips()
    {
        const Segments fromLrc
            = CaptionDraftFactory::segmentsFromCaptionContent(u"[00:01.00]A\n[00:03.00]B", CaptionFileType::lrc);
        QCOMPARE(fromLrc.size(), 2);
        QCOMPARE(fromLrc[1].text, QStringLiteral("B"));
        QCOMPARE(fromLrc[1].index, 2);
        // The parser ends each LRC cue at the next cue's start. The last cue, at 3 s, gets an end
        // 5 s later, at 8.
        QCOMPARE(timesOf(fromLrc), (Times { { 1, 3 }, { 3, 8 } }));

        // Content with only metadata tags and no timed line is refused with
        // invalidCaptionTimestamps rather than returning an empty list.
        try {
            CaptionDraftFactory::segmentsFromCaptionContent(u"[ti:x]", CaptionFileType::lrc);
            QFAIL("metadata-only LRC must not give segments");
        } catch (const LumaroError& error) {
            QCOMPARE(error.kind(), Kind::invalidCaptionTimestamps);
        }

        ClipEntry first;
        first.id = QUuid::createUuid();
        first.index = 7;
        first.text = QStringLiteral("First");
        first.startTime = 1.5;
        first.endTime = 4;
        ClipEntry second = first;
        second.id = QUuid::createUuid();
        second.text = QStringLiteral("Second");
        second.startTime = 4;
        second.endTime = 2; // kept as it is: the validator reports it
        // Clip conversion renumbers from 1, ignoring the clip index of 7. It reuses each clip's id
        // as the segment id and lists that id as the segment's only clip.
        const Segments fromClips = CaptionDraftFactory::segmentsFromClips({ first, second });
        QCOMPARE(fromClips,
            (Segments { { first.id, 1, "First", 1.5, 4.0, { first.id } },
                { second.id, 2, "Second", 4.0, 2.0, { second.id } } }));
    }

    void segmentState_data()
    {
        QTest::addColumn<CaptionDraftSegment>("segment");
        QTest::addColumn<CaptionDraftValidationState>("state");
        // Validation state is checked in order: blank text is reported before a missing start (the
        // "blank text first" row has both faults). A finite but huge start such as 1e17 still
        // counts as an invalid range.
        QTest::newRow("valid") << seg(1, "a", 1.0, 2.0) << CaptionDraftValidationState::valid;
        QTest::newRow("valid without end") << seg(1, "a", 1.0) << CaptionDraftValidationState::valid;
        QTest::newRow("blank text first") << seg(1, " \n\t", {}, 0.0) << CaptionDraftValidationState::emptyText;
        QTest::newRow("missing start") << seg(1, "a", {}, 3.0) << CaptionDraftValidationState::missingStartTime;
        QTest::newRow("start equals end") << seg(1, "a", 2.0, 2.0) << CaptionDraftValidationState::invalidRange;
        QTest::newRow("start after end") << seg(1, "a", 3.0, 2.0) << CaptionDraftValidationState::invalidRange;
        QTest::newRow("nan start") << seg(1, "a", kNaN) << CaptionDraftValidationState::invalidRange;
        QTest::newRow("infinite end") << seg(1, "a", 1.0, kInf) << CaptionDraftValidationState::invalidRange;
        QTest::newRow("too large to write") << seg(1, "a", 1e17) << CaptionDraftValidationState::invalidRange;
    }
    void segmentState()
    {
        QFETCH(CaptionDraftSegment, segment);
        QFETCH(CaptionDraftValidationState, state);
        // Each segment is judged on its own here; ordering and overlap are the validator's job
        // below.
        QCOMPARE(segment.validationState(), state);
    }

    void validation_data()
    {
        QTest::addColumn<Segments>("segments");
        QTest::addColumn<bool>("allowsOverlaps");
        QTest::addColumn<Issues>("issues");
        // Issues come in a fixed order. A segment's own issue precedes its non-increasing issue,
        // and overlap issues, reported as invalidRange on the earlier segment, come after every
        // other issue.
        QTest::newRow("empty draft") << Segments {} << false << Issues { Issue::emptyDraft() };
        QTest::newRow("valid touching") << Segments { seg(1, "a", 1.0, 2.0), seg(2, "b", 2.0, 3.0) } << false
                                        << Issues {};
        QTest::newRow("equal starts") << Segments { seg(1, "a", 1.0), seg(2, "b", 1.0) } << false
                                      << Issues { Issue::nonIncreasingTimestamp(2) };
        QTest::newRow("own issue before non-increasing") << Segments { seg(1, "a", 5.0),
            seg(2, "", 4.0) } << false << Issues { Issue::emptyText(2), Issue::nonIncreasingTimestamp(2) };
        // Segment 2 has no start and is skipped, so segment 3's start of 4 is compared with
        // segment 1's start of 5.
        QTest::newRow("compared with the last start that was set") << Segments { seg(1, "a", 5.0), seg(2, "b", {}),
            seg(3, "c", 4.0) } << false << Issues { Issue::missingStartTime(2), Issue::nonIncreasingTimestamp(3) };
        QTest::newRow("overlap after all others") << Segments { seg(1, "a", 1.0, 4.0), seg(2, "b", 3.0),
            seg(3, "", 5.0) } << false << Issues { Issue::emptyText(3), Issue::invalidRange(1) };
        QTest::newRow("overlap allowed") << Segments { seg(1, "a", 1.0, 4.0), seg(2, "b", 3.0) } << true << Issues {};
        // Issues name the segment's index field (10, 20), not its list position.
        QTest::newRow("issues carry the index field") << Segments { seg(10, "a", 1.0, 0.5),
            seg(20, "b", {}) } << false << Issues { Issue::invalidRange(10), Issue::missingStartTime(20) };
    }
    void validation()
    {
        QFETCH(Segments, segments);
        QFETCH(bool, allowsOverlaps);
        QFETCH(Issues, issues);
        QCOMPARE(CaptionDraftValidator::issues(segments, allowsOverlaps), issues);
    }

    void writing_data()
    {
        QTest::addColumn<Segments>("segments");
        QTest::addColumn<bool>("allowsOverlaps");
        QTest::addColumn<QString>("lrc");
        // An empty end-marker line is written only when the next start lies more than 5 ms after
        // the end. An end of 1.996 before 2.0 counts as touching; 2.6 before 2.606 does not. The
        // last segment's end is always written as a marker.
        QTest::newRow("end marker dropped where the next starts") << Segments { seg(1, "Hello", 1.0, 3.5),
            seg(2, "World", 3.5, 5.0) } << false << "[00:01.00] Hello\n[00:03.50] World\n[00:05.00]\n";
        QTest::newRow("gap keeps the end marker") << Segments { seg(1, "A", 1.0, 2.0), seg(2, "B", 3.0) } << false
                                                  << "[00:01.00] A\n[00:02.00]\n[00:03.00] B\n";
        QTest::newRow("within five milliseconds is touching")
            << Segments { seg(1, "A", 1.0, 1.996), seg(2, "B", 2.0), seg(3, "C", 2.5, 2.6), seg(4, "D", 2.606) }
            << false << "[00:01.00] A\n[00:02.00] B\n[00:02.50] C\n[00:02.60]\n[00:02.61] D\n";
        // 0.125 rounds to 00:00.13. Minutes are not folded into hours, so 7384.2 s is written as
        // 123:04.20.
        QTest::newRow("halves away from zero, minutes in full")
            << Segments { seg(1, "A", 0.125), seg(2, "B", 7384.2) } << false << "[00:00.13] A\n[123:04.20] B\n";
        // Text is trimmed, and newlines, tabs and the ideographic space each collapse to one
        // space. One space follows the time tag.
        QTest::newRow("one line, single spaces") << Segments { seg(1, "  Two\nlines\tand\u3000 tabs \r\n", 1.0) }
                                                 << false << "[00:01.00] Two lines and tabs\n";
        // When overlaps are allowed, the first segment's end marker is dropped because the next
        // segment starts before it.
        QTest::newRow("overlap allowed, no end marker") << Segments { seg(1, "A", 1.0, 4.0), seg(2, "B", 3.0, 6.0) }
                                                        << true << "[00:01.00] A\n[00:03.00] B\n[00:06.00]\n";
        QTest::newRow("negative start written as zero") << Segments { seg(1, "A", -2.0) } << false << "[00:00.00] A\n";
        // Plain words are written as they are; runs of spaces and white space beyond ASCII are one space.
        QTest::newRow("plain words, double and wide spaces")
            << Segments { seg(1, "Plain words, as typed.", 1.0, 2.0), seg(2, "Two  spaces", 3.0, 4.0),
                   seg(3, "No\u00A0break", 5.0) }
            << false
            << "[00:01.00] Plain words, as typed.\n[00:02.00]\n[00:03.00] Two spaces\n[00:04.00]\n[00:05.00] No "
               "break\n";
        // Text that would read back as time tags gets a word joiner: it reads back as written.
        QTest::newRow("text that reads as tags")
            << Segments { seg(1, "[00:05.00] x", 1.0, 2.0), seg(2, "a <1:00>b [c] <d", 3.0) } << false
            << "[00:01.00] \u2060[00:05.00] x\n[00:02.00]\n[00:03.00] a <\u20601:00>b [c] <d\n";
    }
    void writing()
    {
        QFETCH(Segments, segments);
        QFETCH(bool, allowsOverlaps);
        QFETCH(QString, lrc);
        // Comparing through written() means an unexpected throw shows up as an "<error: …>" actual
        // value.
        QCOMPARE(written(segments, allowsOverlaps), lrc);
    }

    void writingRefused_data()
    {
        QTest::addColumn<Segments>("segments");
        QTest::addColumn<bool>("allowsOverlaps");
        QTest::addColumn<Kind>("kind");
        // An empty draft, or blank text (which outranks a later missing start), gives
        // emptyCaptionFile. Every timing fault, including a start too large to write in
        // hundredths, gives invalidCaptionTimestamps.
        QTest::newRow("empty draft") << Segments {} << false << Kind::emptyCaptionFile;
        QTest::newRow("empty text before missing start")
            << Segments { seg(1, " ", 1.0), seg(2, "b", {}) } << false << Kind::emptyCaptionFile;
        QTest::newRow("overlap") << Segments { seg(1, "A", 1.0, 4.0), seg(2, "B", 3.0) } << false
                                 << Kind::invalidCaptionTimestamps;
        QTest::newRow("equal starts") << Segments { seg(1, "A", 1.0), seg(2, "B", 1.0) } << false
                                      << Kind::invalidCaptionTimestamps;
        QTest::newRow("missing start") << Segments { seg(1, "A", {}) } << false << Kind::invalidCaptionTimestamps;
        QTest::newRow("nan start alone") << Segments { seg(1, "A", kNaN) } << false << Kind::invalidCaptionTimestamps;
        QTest::newRow("infinite start alone")
            << Segments { seg(1, "A", kInf) } << false << Kind::invalidCaptionTimestamps;
        QTest::newRow("start beyond hundredths")
            << Segments { seg(1, "A", 9.3e16) } << false << Kind::invalidCaptionTimestamps;
    }
    void writingRefused()
    {
        QFETCH(Segments, segments);
        QFETCH(bool, allowsOverlaps);
        QFETCH(Kind, kind);
        // Wrapping the expected kind in an optional also fails the row when writing succeeds,
        // since writeError then returns nullopt.
        QCOMPARE(writeError(segments, allowsOverlaps), std::optional(kind));
    }

    void writtenTextReadsBack()
    {
        // 1.004 is written as 01.00 and reads back as 1.0. "Two" has no end, so it ends at Three's
        // start of 4.0, and Three's 4.75 end survives through its marker. Four ends 5 s after 6,
        // at 11.
        const Segments draft { seg(1, "One", 1.004, 2.5), seg(2, "Two  words", 2.5), seg(3, "Three", 4.0, 4.75),
            seg(4, "Four", 6.0) };
        const QList<ParsedCaption> cues = CaptionParser::parse(written(draft, false), CaptionFileType::lrc);
        const QList<ParsedCaption> expected { { 1.0, 2.5, "One" }, { 2.5, 4.0, "Two words" }, { 4.0, 4.75, "Three" },
            { 6.0, 11.0, "Four" } };
        QCOMPARE(cues, expected);
    }

    // LRC has no escapes: a line that begins with a time tag, or word time tags, would read back as other lines or
    // other text. Such text is written so that it reads back as one cue with the same visible text.
    void oddTextReadsBackAsOneCue_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("leading time tag") << QStringLiteral("[00:05.00] Chorus");
        QTest::newRow("two leading time tags") << QStringLiteral("[01:02][03:04]x");
        QTest::newRow("only a word tag") << QStringLiteral("<00:01.50>");
        QTest::newRow("word tags inside") << QStringLiteral("Say <1:02,3> it <00:01> now");
        QTest::newRow("plain brackets stay as they are") << QStringLiteral("[Music] la <b>la</b>");
    }
    void oddTextReadsBackAsOneCue()
    {
        QFETCH(QString, text);
        // A gapped "Next" cue follows, so the first cue gets an end marker; the checks confirm odd
        // text neither swallows nor splits neighbouring cues.
        const Segments draft { seg(1, text, 1.0, 2.0), seg(2, QStringLiteral("Next"), 3.0) };
        const QString lrc = written(draft, false);
        const QList<ParsedCaption> cues = CaptionParser::parse(lrc, CaptionFileType::lrc);
        QCOMPARE(cues.size(), 2);
        QCOMPARE(cues[0].startTime, 1.0);
        QCOMPARE(cues[0].endTime, 2.0);
        QString visible = cues[0].text;
        // The word joiner is removed before comparing, so the parsed text must otherwise equal the
        // input exactly.
        visible.remove(QChar(0x2060));
        QCOMPARE(visible, text);
        QCOMPARE(cues[1].text, QStringLiteral("Next"));
        // Text with plain brackets must come back unchanged with no joiner inserted at all.
        if (text.startsWith(u"[M"))
            QCOMPARE(cues[0].text, text);
    }
};

// Runs the slots without constructing any application object.
QTEST_APPLESS_MAIN(TestCaptionDrafts)
#include "tst_caption_drafts.moc"
