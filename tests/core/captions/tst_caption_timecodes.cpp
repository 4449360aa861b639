/*
 * Checks the timecode text form in both directions and the plain-text caption splitter, using
 * data-driven rows. Formatting gives minutes, seconds and hundredths below an hour and adds an
 * hours piece from the hour on. Reading accepts plain seconds or colon-separated pieces and gives
 * no value for anything it refuses. A round-trip case ties the two directions together. The
 * splitter rows fix how lines, white space and sentence marks become caption lines.
 */
#include "captions/PlainTextCaptionSplitter.h"
#include "captions/TimecodeFormatter.h"

#include <QTest>

#include <limits>

using namespace lumaro;

class TestCaptionTimecodes : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void formatting_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0.0 << "00:00.00";
        QTest::newRow("negative") << -12.0 << "00:00.00";
        QTest::newRow("tiny negative rounds to zero") << -0.004 << "00:00.00";
        QTest::newRow("minutes") << 65.25 << "01:05.25";
        QTest::newRow("last before the hour") << 3599.99 << "59:59.99";
        // Rounding comes before the form is chosen: 3599.996 rounds to 3600.00, a whole hour, so
        // the hours form is used instead of 60:00.00.
        QTest::newRow("rounds up into the hour") << 3599.996 << "01:00:00.00";
        QTest::newRow("one hour") << 3600.0 << "01:00:00.00";
        QTest::newRow("hundred hours") << 360000.0 << "100:00:00.00";
        // 0.125 is exact in binary, so this is a true tie, and it rounds up to .13.
        QTest::newRow("half away from zero") << 0.125 << "00:00.13";
        QTest::newRow("not finite") << std::numeric_limits<double>::quiet_NaN() << "00:00.00";
        QTest::newRow("huge saturates") << std::numeric_limits<double>::infinity() << "25620477880152:09:18.07";
    }
    void formatting()
    {
        QFETCH(double, seconds);
        QFETCH(QString, text);
        QCOMPARE(TimecodeFormatter::string(seconds), text);
    }

    void reading_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<double>>("seconds");
        const std::optional<double> none;
        QTest::newRow("plain") << "12.5" << std::optional(12.5);
        QTest::newRow("plain with comma") << "12,5" << std::optional(12.5);
        QTest::newRow("surrounding space") << " \t12.5\n" << std::optional(12.5);
        QTest::newRow("exponent") << "1e2" << std::optional(100.0);
        QTest::newRow("minutes") << "01:05.25" << std::optional(65.25);
        // The pieces read as hours, minutes and seconds: 1*3600 + 2*60 + 3.5 = 3723.5. The comma
        // works as the decimal separator here too.
        QTest::newRow("hours with comma") << "1:02:03,5" << std::optional(3723.5);
        QTest::newRow("large hours") << "1000:00:00" << std::optional(3600000.0);
        QTest::newRow("empty") << "" << none;
        QTest::newRow("only spaces") << " \n " << none;
        QTest::newRow("seconds of 60") << "00:60.0" << none;
        QTest::newRow("minutes of 60") << "01:60:00" << none;
        // With two pieces, the first is minutes and must stay below 60. With three pieces, the
        // hours piece has no upper bound, as the 1000-hour row shows.
        QTest::newRow("plain minutes above 59") << "75:00" << none;
        QTest::newRow("negative plain") << "-5" << none;
        QTest::newRow("negative seconds") << "00:-5" << none;
        QTest::newRow("four pieces") << "1:2:3:4" << none;
        QTest::newRow("empty minutes") << ":05" << none;
        QTest::newRow("words") << "abc" << none;
        QTest::newRow("infinity") << "inf" << none;
        QTest::newRow("nan") << "nan" << none;
        QTest::newRow("overflow") << "1e400" << none;
        QTest::newRow("infinite seconds piece") << "00:1e400" << none;
    }
    void reading()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<double>, seconds);
        QCOMPARE(TimecodeFormatter::seconds(text), seconds);
    }

    void formattedTimesReadBack()
    {
        // Each time is a whole number of hundredths, so formatting and then reading back must give
        // the same double. The list crosses the minute and hour boundaries and includes the
        // three-digit hours form.
        for (double t : { 0.0, 0.01, 59.99, 61.5, 3599.99, 3600.0, 7384.2, 360000.25 })
            QCOMPARE(TimecodeFormatter::seconds(TimecodeFormatter::string(t)), std::optional(t));
    }

    void splitting_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("lines");
        // Sentence marks are split only within a single line, and these three lines carry none.
        // Tabs and ideographic spaces collapse to one ASCII space, just as runs of spaces do.
        QTest::newRow("lines, blanks dropped, spaces collapsed")
            << "  First \t line\n\n \t\nSecond   line\r\n\rThird\u3000\u3000line  "
            << QStringList { "First line", "Second line", "Third line" };
        QTest::newRow("one line, two sentences")
            << "Hello there. How are you?" << QStringList { "Hello there.", "How are you?" };
        QTest::newRow("chinese sentences") << "你好。今天天气很好。" << QStringList { "你好。", "今天天气很好。" };
        QTest::newRow("full-width marks")
            << "本当！そうですか？はい" << QStringList { "本当！", "そうですか？", "はい" };
        QTest::newRow("one sentence") << "  Just one sentence.  " << QStringList { "Just one sentence." };
        QTest::newRow("no sentence end") << "no end\tmark" << QStringList { "no end mark" };
        // Sentence marks are neither grouped nor checked for digits around them. Each period of an
        // ellipsis ends its own sentence, and a decimal point cuts the number.
        QTest::newRow("ellipsis") << "Wait... what" << QStringList { "Wait.", ".", ".", "what" };
        QTest::newRow("decimal number is cut") << "It costs 3.5 euros" << QStringList { "It costs 3.", "5 euros" };
        // When a combining mark follows the period, the period no longer ends the sentence.
        QTest::newRow("mark with combining accent is no end") << "A.\u0301 B" << QStringList { "A.\u0301 B" };
        // Once the text has more than one non-blank line, each line is kept whole, even when it
        // holds several sentences.
        QTest::newRow("two lines are not split into sentences")
            << "One. Two.\nThree" << QStringList { "One. Two.", "Three" };
        // Vertical tab and form feed only collapse as white space and do not start a new line, so
        // a and b stay on one line.
        QTest::newRow("vertical tab and form feed are white space") << "\va\x0b\x0c b\f" << QStringList { "a b" };
        QTest::newRow("no-break space collapses") << "a\u00a0\u00a0b. c" << QStringList { "a b.", "c" };
        QTest::newRow("only white space") << " \n\t\r\n\u2028 " << QStringList {};
        QTest::newRow("empty") << "" << QStringList {};
    }
    void splitting()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, lines);
        QCOMPARE(PlainTextCaptionSplitter::split(text), lines);
    }
};

QTEST_APPLESS_MAIN(TestCaptionTimecodes)
#include "tst_caption_timecodes.moc"
