/*
 * Tests for the support helpers: random ids and their text form, Unicode-aware trimming and
 * whitespace collapsing, grapheme clusters, strict number and ISO 8601 date parsing, FNV-1a
 * hashing, defaulting JSON accessors and the printf-like text formatter. Each slot exercises its
 * helpers on fixed inputs, and the data-driven slots read their rows from a matching _data table
 * through QFETCH.
 */
#include "support/Dates.h"
#include "support/Format.h"
#include "support/Json.h"
#include "support/Text.h"
#include "support/Uuid.h"

#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include <thread>

using namespace lumaro;

class TestSupport : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // New ids are random (version 4, RFC 4122's variant) and never repeat, within a thread or across
    // threads each seeded on its own.
    void newIdsAreVersionFourAndUnique()
    {
        // Each thread makes 50000 ids, and all 100000 together must have no duplicate.
        constexpr int kEach = 50000;
        QList<QUuid> ids;
        for (int i = 0; i < kEach; ++i)
            ids.append(newUuid());
        QList<QUuid> other;
        // join() runs before `other` is read, so the worker's appends are complete; the lambda
        // captures by reference.
        std::thread([&] {
            for (int i = 0; i < kEach; ++i)
                other.append(newUuid());
        }).join();
        ids += other;
        QSet<QUuid> seen;
        for (const QUuid& id : std::as_const(ids)) {
            QCOMPARE(id.version(), QUuid::Random);
            QCOMPARE(id.variant(), QUuid::DCE);
            // The text form of every id must parse back to the same id.
            QVERIFY(parseUuid(uuidText(id)) == id);
            seen.insert(id);
        }
        QCOMPARE(seen.size(), 2 * kEach);
    }

    void uuidTextIsUpperCaseAndParsingIsStrict_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        // Parsing takes either letter case but only the bare 36-character hyphenated form: no
        // braces, no moved dash, no missing or non-hex digit.
        QTest::newRow("upper") << "6F9619FF-8B86-D011-B42D-00C04FC964FF" << true;
        QTest::newRow("lower") << "6f9619ff-8b86-d011-b42d-00c04fc964ff" << true;
        QTest::newRow("braces") << "{6F9619FF-8B86-D011-B42D-00C04FC964FF}" << false;
        QTest::newRow("short") << "6F9619FF-8B86-D011-B42D-00C04FC964F" << false;
        QTest::newRow("dash moved") << "6F9619FF8-B86-D011-B42D-00C04FC964FF" << false;
        QTest::newRow("not hex") << "6F9619FF-8B86-D011-B42D-00C04FC964FG" << false;
        QTest::newRow("empty") << "" << false;
    }
    void uuidTextIsUpperCaseAndParsingIsStrict()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        const auto id = parseUuid(text);
        QCOMPARE(id.has_value(), valid);
        if (valid)
            QCOMPARE(uuidText(*id), text.toUpper());
    }

    void trimSets()
    {
        // The ends mix ideographic space, tab, newline, no-break space, CR LF and paragraph
        // separator; trimmed removes all of them but keeps the inner space.
        const QString s = QStringLiteral("\u3000 \t\nword inside\u00a0\r\n\u2029");
        QCOMPARE(trimmed(s), QStringLiteral("word inside"));
        // White space only: the line breaks at the ends stay.
        QCOMPARE(trimmedWhitespace(QStringLiteral(" \t\nline\n ")), QStringLiteral("\nline\n"));
        // Text made only of blanks trims to empty.
        QCOMPARE(trimmed(QStringLiteral(" \n ")), QString());
    }

    void collapseIsUnicodeAware()
    {
        QCOMPARE(collapseWhitespace(QStringLiteral("a\u3000\u3000b\t\nc\u00a0d")), QStringLiteral("a b c d"));
        // Single spaces, even at the ends, are left as they are: collapsing never trims.
        QCOMPARE(collapseWhitespace(QStringLiteral(" a b ")), QStringLiteral(" a b "));
        QCOMPARE(collapseWhitespace(QStringLiteral("a  b")), QStringLiteral("a b"));
        // Every character of the basic plane, alone and doubled between two letters, as the expression
        // collapses it: a text left as it is is never one the expression would change.
        const QRegularExpression runs(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
        // Every code point from U+0001 to U+FFFF except surrogates, which are not characters on
        // their own, is placed between two letters, alone and after a space; collapseWhitespace
        // must give exactly what the \s+ expression with Unicode properties gives when each run
        // becomes one space.
        for (char32_t c = 1; c <= 0xFFFF; ++c) {
            if (QChar::isSurrogate(c))
                continue;
            for (const QString& text :
                { QStringLiteral("a%1b").arg(QChar(c)), QStringLiteral("a %1b").arg(QChar(c)) }) {
                QString expected = text;
                expected.replace(runs, QStringLiteral(" "));
                if (collapseWhitespace(text) != expected)
                    QFAIL(qPrintable(QStringLiteral("U+%1").arg(quint32(c), 4, 16, QLatin1Char('0'))));
            }
        }
    }

    void graphemesKeepClustersTogether()
    {
        // e + combining acute, a flag pair, a family emoji with joiners.
        const QString s = QStringLiteral("e\u0301\U0001F1EF\U0001F1F5\U0001F468\u200D\U0001F469\u200D\U0001F467x");
        // Four clusters: e with its combining accent, the two regional indicators of a flag, the
        // three people joined by zero-width joiners, and x.
        QCOMPARE(graphemeCount(s), 4);
        QCOMPARE(graphemes(s).first(), QStringLiteral("e\u0301"));
    }

    void strictNumbers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<double>("value");
        QTest::newRow("plain") << "12.5" << true << 12.5;
        QTest::newRow("negative") << "-0.25" << true << -0.25;
        // Exponent notation is accepted: "1e3" reads as 1000.
        QTest::newRow("exponent") << "1e3" << true << 1000.0;
        QTest::newRow("comma") << "12,5" << false << 0.0;
        QTest::newRow("space") << " 12" << false << 0.0;
        QTest::newRow("trailing text") << "12s" << false << 0.0;
        QTest::newRow("inf") << "inf" << false << 0.0;
        QTest::newRow("nan") << "nan" << false << 0.0;
        // "1e999" overflows a double to infinity and is rejected like "inf".
        QTest::newRow("overflow") << "1e999" << false << 0.0;
        QTest::newRow("empty") << "" << false << 0.0;
        // Only ASCII digits count; Arabic-Indic digits are rejected.
        QTest::newRow("arabic digits") << "\u0661\u0662" << false << 0.0;
    }
    void strictNumbers()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(double, value);
        const auto parsed = parseFiniteDouble(text);
        QCOMPARE(parsed.has_value(), valid);
        if (valid)
            QCOMPARE(*parsed, value);
    }

    void fnv1a()
    {
        // FNV-1a of empty input is the algorithm's 64-bit starting value; hex16 writes 16
        // lower-case hex digits, zero-padded as the last row shows.
        QCOMPARE(hex16(fnv1a64({})), QStringLiteral("cbf29ce484222325"));
        QCOMPARE(hex16(fnv1a64("a")), QStringLiteral("af63dc4c8601ec8c"));
        QCOMPARE(hex16(fnv1a64("foobar")), QStringLiteral("85944171f73967e8"));
        QCOMPARE(hex16(1), QStringLiteral("0000000000000001"));
    }

    void isoDates()
    {
        // The +09:00 offset is converted to UTC, so 08:30 on May 1 becomes 23:30 on April 30.
        const auto d = parseIsoDate(u"2024-05-01T08:30:00+09:00");
        QVERIFY(d);
        QCOMPARE(isoDateText(*d), QStringLiteral("2024-04-30T23:30:00Z"));
        const auto frac = parseIsoDate(u"2024-05-01T08:30:00.987Z");
        QVERIFY(frac);
        // Fractional seconds are accepted on input, but the text form has whole seconds only.
        QCOMPARE(isoDateText(*frac), QStringLiteral("2024-05-01T08:30:00Z"));
        // February 30 is rejected rather than rolled into March, and a space in place of T is
        // rejected too.
        QVERIFY(!parseIsoDate(u"2024-02-30T00:00:00Z"));
        QVERIFY(!parseIsoDate(u"2024-05-01 08:30:00Z"));
        QVERIFY(!parseIsoDate(u"yesterday"));
        // Reference seconds count from 2001-01-01T00:00:00Z, so one minute later is 60 seconds.
        const auto ref = dateFromReferenceSeconds(0);
        QCOMPARE(isoDateText(*ref), QStringLiteral("2001-01-01T00:00:00Z"));
        QCOMPARE(secondsSinceReferenceDate(*parseIsoDate(u"2001-01-01T00:01:00Z")), 60.0);
        // Non-finite seconds give no date.
        QVERIFY(!dateFromReferenceSeconds(std::numeric_limits<double>::infinity()));
    }

    void jsonMissingOrNullMeansDefault()
    {
        const QJsonObject obj = json::parse(R"({"a": null, "n": 3, "f": 2.5, "s": "x", "b": true})").toObject();
        // A null value and a missing key both give the default.
        QCOMPARE(json::stringOr(obj, QLatin1StringView("a"), QStringLiteral("d")), QStringLiteral("d"));
        QCOMPARE(json::stringOr(obj, QLatin1StringView("zz"), QStringLiteral("d")), QStringLiteral("d"));
        QCOMPARE(json::intOr(obj, QLatin1StringView("n"), 0), 3);
        // An integer JSON number reads as int or as double, but 2.5 is not narrowed to int; a
        // value of the wrong type throws DecodingError instead of falling back to the default.
        QCOMPARE(json::doubleOr(obj, QLatin1StringView("n"), 0), 3.0);
        QVERIFY_THROWS_EXCEPTION(DecodingError, json::intOr(obj, QLatin1StringView("f"), 0));
        QVERIFY_THROWS_EXCEPTION(DecodingError, json::stringOr(obj, QLatin1StringView("n"), {}));
        QVERIFY_THROWS_EXCEPTION(DecodingError, json::boolOr(obj, QLatin1StringView("s"), false));
        // requireString has no default, so a null value throws.
        QVERIFY_THROWS_EXCEPTION(DecodingError, json::requireString(obj, QLatin1StringView("a")));
        QVERIFY_THROWS_EXCEPTION(DecodingError, json::parse("{\"a\": 1"));
        // Truncated JSON and a top-level scalar both throw.
        QVERIFY_THROWS_EXCEPTION(DecodingError, json::parse("3"));
    }

    void formatter_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("expected");
        // %@ takes the next argument as text and %d takes it as an integer; the text argument
        // "50%@" is inserted as is and never expanded.
        QTest::newRow("text and number") << "%@ has %d clips" << "50%@ has 7 clips";
        QTest::newRow("padded") << "%@ at %02d" << "50%@ at 07";
        QTest::newRow("percent") << "%@ is %d%%" << "50%@ is 7%";
        // Unknown specifiers and a lone trailing % stay in the output literally.
        QTest::newRow("unknown kept") << "%s %x %" << "%s %x %";
        // Only two arguments are given, so the third and fourth %@ become empty, which leaves two
        // trailing spaces.
        QTest::newRow("too few args") << "%@ %@ %@ %@" << "50%@ 7  ";
    }
    void formatter()
    {
        QFETCH(QString, format);
        QFETCH(QString, expected);
        // The first argument looks like a template itself: it must be inserted literally.
        QCOMPARE(formatText(format, {FormatArg(QStringLiteral("50%@")), FormatArg(qint64(7))}), expected);
        // Zero padding only fills up to the width: -5 already has two characters, and 123 is not
        // cut.
        QCOMPARE(formatText(u"%02d|%02d", {FormatArg(qint64(-5)), FormatArg(qint64(123))}), QStringLiteral("-5|123"));
    }
};

// QTEST_APPLESS_MAIN runs the slots without creating an application object.
QTEST_APPLESS_MAIN(TestSupport)
#include "tst_support.moc"
