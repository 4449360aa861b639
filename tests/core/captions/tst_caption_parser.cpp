/*
 * Checks the caption parser on LRC, SRT and WebVTT text, on whole files and on raw bytes. Text
 * tests call parse directly; file tests go through parseFile, which reads with a size limit,
 * decodes strict UTF-8 and then parses, and lower-level tests call readAtMost, readFile and
 * decodeText on their own. Parse and file failures are caught as LumaroError, so helpers turn a
 * throw into its kind, or a successful parse into a cue list that a failed parse can never equal.
 * Fixtures are read from the directory named by LUMARO_TEST_DATA.
 */
#include "captions/CaptionParser.h"
#include "support/LumaroError.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

using namespace lumaro;

using Cues = QList<ParsedCaption>;
using Kind = LumaroError::Kind;

// These meta-type registrations let QTest data columns carry cues, file types and error kinds.
Q_DECLARE_METATYPE(ParsedCaption)
Q_DECLARE_METATYPE(CaptionFileType)
Q_DECLARE_METATYPE(LumaroError::Kind)

namespace {

ParsedCaption cue(double start, double end, const QString& text)
{
    // Aggregate initialisation fills start, end and text in declaration order.
    return { start, end, text };
}

// The error kind a parse throws; the test fails when it returns cues instead.
std::optional<Kind> parseError(const QString& content, CaptionFileType type)
{
    try {
        // The returned cues are discarded; only whether and how the parse throws matters.
        CaptionParser::parse(content, type);
    } catch (const LumaroError& error) {
        return error.kind();
    }
    // Reached without a throw: nullopt never equals an expected kind, so the comparison fails.
    return std::nullopt;
}

// A file that grew after it was measured: it says it holds fewer bytes than it gives.
class GrownFile : public QBuffer {
public:
    // The buffer holds all the bytes while size() reports measured, which can be smaller; it is
    // opened read-only at once so the reader gets a ready device.
    GrownFile(const QByteArray& bytes, qint64 measured)
        : m_measured(measured)
    {
        setData(bytes);
        open(QIODevice::ReadOnly);
    }
    // Overrides QBuffer's size so a reader that trusts it underestimates the bytes it will get.
    qint64 size() const override { return m_measured; }

private:
    qint64 m_measured;
};

// Same as parseError but through parseFile, so read and decoding failures are reported too.
std::optional<Kind> fileError(const QString& path, CaptionFileType type)
{
    try {
        CaptionParser::parseFile(path, type);
    } catch (const LumaroError& error) {
        return error.kind();
    }
    return std::nullopt;
}

QString fixture(const char* name)
{
    // LUMARO_TEST_DATA is a string literal macro, joined to the subdirectory by literal
    // concatenation at compile time.
    return QStringLiteral(LUMARO_TEST_DATA "/captions/") + QLatin1StringView(name);
}

// Cues of a parse that must succeed; a thrown error is reported as a failed comparison.
Cues parsed(const std::function<Cues()>& parse)
{
    try {
        return parse();
    } catch (const LumaroError& error) {
        qWarning() << "parse failed:" << error.description();
    }
    // Start -1 is never a parsed time, so this sentinel cue fails any comparison; the warning
    // above gives the reason.
    return { cue(-1, -1, QStringLiteral("<error>")) };
}

bool sameCues(const Cues& actual, const Cues& expected)
{
    if (actual == expected)
        return true;
    // On a mismatch the actual cues are logged one per line, so the failing row shows what the
    // parser produced.
    qWarning() << "got" << actual.size() << "cues:";
    for (const auto& c : actual)
        qWarning() << c.startTime << c.endTime << c.text;
    return false;
}

} // namespace

class TestCaptionParser : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void lrc_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<Cues>("expected");
        // An LRC line with nothing after it ends five seconds after its start, 12.34 to 17.34.
        QTest::newRow("one line ends five seconds later") << "[00:12.34]Hello" << Cues { cue(12.34, 17.34, "Hello") };
        QTest::newRow("next line ends the previous")
            << "[00:01.00]A\n[00:03.00]B" << Cues { cue(1, 3, "A"), cue(3, 8, "B") };
        // A tag with no text, even padded with white space, only ends the previous line and makes
        // no cue.
        QTest::newRow("bare tag is an end marker") << "[00:01.00]A\n[00:04.00]" << Cues { cue(1, 4, "A") };
        QTest::newRow("end marker with spaces") << "[00:01.00]A\n  [00:04.00]  \t" << Cues { cue(1, 4, "A") };
        // Each tag of a line makes a cue of the same text; the first ends where the second begins,
        // 1 to 10, and the last gets the five seconds.
        QTest::newRow("repeated tags") << "[00:01.00][00:10.00]Chorus"
                                       << Cues { cue(1, 10, "Chorus"), cue(10, 15, "Chorus") };
        QTest::newRow("repeated tags with a space")
            << "[00:01.00] [00:10.00]Chorus" << Cues { cue(1, 10, "Chorus"), cue(10, 15, "Chorus") };
        // Cues are sorted by start with equal starts kept in file order, and each ends at the next
        // start, so First ends at 2 the moment Second begins.
        QTest::newRow("sorted, equal times in file order")
            << "[00:05.00]Late\n[00:02.00]First\n[00:02.00]Second"
            << Cues { cue(2, 2, "First"), cue(2, 5, "Second"), cue(5, 10, "Late") };
        // Timed word tags are removed and the text trimmed; both <00:01.50> and <1:02,3> count as
        // word tags, as do ones written with non-ASCII digits.
        QTest::newRow("word tags removed and trimmed")
            << "[00:01.00] <00:01.50>Hel<1:02,3>lo <00:02.00>" << Cues { cue(1, 6, "Hello") };
        QTest::newRow("word tag with other-script digits")
            << "[00:01.00]a<\u0661:\u0662\u0663>b" << Cues { cue(1, 6, "ab") };
        // Tags not in the word-tag shape (too many minute digits, one seconds digit, a dot with no
        // fraction, or markup) stay as text.
        QTest::newRow("not word tags are kept")
            << "[00:01.00]<1234:56>x<1:2>y<1:23.>z<b>" << Cues { cue(1, 6, "<1234:56>x<1:2>y<1:23.>z<b>") };
        // Metadata tags make no cues and an offset tag does not shift times.
        QTest::newRow("metadata skipped, offset not applied")
            << "[ti:Title]\n[offset:+200]\n[00:01.00]Line" << Cues { cue(1, 6, "Line") };
        // The hours form and seconds of 60 make the line be skipped, not an error, while a valid
        // line still parses.
        QTest::newRow("hour form and seconds of 60 skipped")
            << "[01:02:03.00]Hour\n[00:60.00]Sixty\n[00:02.00]Kept" << Cues { cue(2, 7, "Kept") };
        // Minutes have no upper limit: 75 minutes is 4500 seconds.
        QTest::newRow("minutes without bound") << "[75:00.00]Text" << Cues { cue(4500, 4505, "Text") };
        QTest::newRow("comma in seconds") << "[00:01,50]Text" << Cues { cue(1.5, 6.5, "Text") };
        // A bracketed part after the time that is not a time, or a tag left open, is kept as text.
        QTest::newRow("broken tag becomes text") << "[00:01.00][oops]Text" << Cues { cue(1, 6, "[oops]Text") };
        QTest::newRow("unclosed tag becomes text") << "[00:01.00][00:02" << Cues { cue(1, 6, "[00:02") };
        // Leading white space is allowed before the first bracket; any other first character skips
        // the line.
        QTest::newRow("lines not starting with a bracket skipped")
            << "intro\n  [00:01.00]Indented\nx[00:02.00]No" << Cues { cue(1, 6, "Indented") };
        // A plus sign before the minutes is accepted; a minus sign drops the line.
        QTest::newRow("signed minutes read, negative refused")
            << "[+1:00.00]Plus\n[-1:00.00]Minus" << Cues { cue(60, 65, "Plus") };
        // inf, nan and a value that overflows a double are refused; only the finite 00:01 line
        // stays.
        QTest::newRow("non-finite seconds refused")
            << "[00:inf]A\n[00:nan]B\n[00:1e400]C\n[00:01]D" << Cues { cue(1, 6, "D") };
        QTest::newRow("leading byte-order mark dropped") << "\uFEFF[00:01.00]A" << Cues { cue(1, 6, "A") };
        QTest::newRow("other markup kept") << "[00:01.00]<i>Hi</i>" << Cues { cue(1, 6, "<i>Hi</i>") };
    }
    void lrc()
    {
        QFETCH(QString, content);
        QFETCH(Cues, expected);
        QVERIFY(sameCues(parsed([&] { return CaptionParser::parse(content, CaptionFileType::lrc); }), expected));
    }

    void lineBreakFormsGiveTheSameCues_data()
    {
        QTest::addColumn<CaptionFileType>("type");
        QTest::addColumn<QString>("content");
        // Each sample ends its lines with \n; the test rebuilds it with \r\n and with bare \r.
        QTest::newRow("lrc") << CaptionFileType::lrc << "[00:01.00]A\n[00:03.00]B\n\n[00:04.00]";
        QTest::newRow("srt") << CaptionFileType::srt
                             << "1\n00:00:01,000 --> 00:00:02,000\nA\nB\n\n2\n00:03.000 --> 00:04.000\nC\n";
        QTest::newRow("vtt") << CaptionFileType::vtt << "WEBVTT\n\n00:01.000 --> 00:02.000\nA\n";
    }
    void lineBreakFormsGiveTheSameCues()
    {
        QFETCH(CaptionFileType, type);
        QFETCH(QString, content);
        const Cues lf = parsed([&] { return CaptionParser::parse(content, type); });
        // A start of -1 would be the sentinel of a failed parse, so this makes sure the LF form
        // really parsed.
        QCOMPARE_NE(lf.first().startTime, -1);
        QString crlf = content;
        crlf.replace(u'\n', QStringLiteral("\r\n"));
        QString cr = content;
        cr.replace(u'\n', u'\r');
        // Both variants are parsed without the parsed() wrapper and must match the LF cues
        // exactly.
        QCOMPARE(CaptionParser::parse(crlf, type), lf);
        QCOMPARE(CaptionParser::parse(cr, type), lf);
    }

    void cueBlocks_data()
    {
        QTest::addColumn<CaptionFileType>("type");
        QTest::addColumn<QString>("content");
        QTest::addColumn<Cues>("expected");
        // SRT text lines of one block are joined with a single space.
        QTest::newRow("srt block, text lines joined")
            << CaptionFileType::srt << "1\n00:00:01,000 --> 00:00:02,500\nFirst line\nsecond line\n"
            << Cues { cue(1, 2.5, "First line second line") };
        // SRT keeps cues in file order, unlike LRC, which sorts them.
        QTest::newRow("srt file order kept")
            << CaptionFileType::srt << "1\n00:00:05,000 --> 00:00:06,000\nB\n\n2\n00:00:01,000 --> 00:00:02,000\nA"
            << Cues { cue(5, 6, "B"), cue(1, 2, "A") };
        // A zero-length cue is accepted; only an end before the start is an error, as the error
        // rows show.
        QTest::newRow("end equal to start accepted")
            << CaptionFileType::srt << "00:00:01,000 --> 00:00:01,000\nZero" << Cues { cue(1, 1, "Zero") };
        QTest::newRow("minutes and seconds only")
            << CaptionFileType::srt << "00:01.000 --> 00:02.000\nShort" << Cues { cue(1, 2, "Short") };
        // Hours have no upper limit: 100 hours is 360000 seconds.
        QTest::newRow("hours without bound")
            << CaptionFileType::srt << "100:00:00,000 --> 100:00:01,000\nLong" << Cues { cue(360000, 360001, "Long") };
        // Blocks lacking a timing line or any text are skipped while a complete block remains.
        QTest::newRow("block without arrow or text skipped")
            << CaptionFileType::srt
            << "just words\n\n1\n00:00:01,000 --> 00:00:02,000\n\n2\n00:00:03,000 --> 00:00:04,000\nKept"
            << Cues { cue(3, 4, "Kept") };
        QTest::newRow("markup kept in srt") << CaptionFileType::srt << "00:00:01,000 --> 00:00:02,000\n<b>Bold</b>"
                                            << Cues { cue(1, 2, "<b>Bold</b>") };
        // For SRT a NOTE line is just a line before the timing line; the block still yields a cue.
        QTest::newRow("srt does not skip a NOTE block")
            << CaptionFileType::srt << "NOTE\n00:00:01,000 --> 00:00:02,000\nText" << Cues { cue(1, 2, "Text") };
        // WebVTT drops NOTE, STYLE and REGION blocks even when they hold an arrow line, and
        // ignores cue settings after the end time.
        QTest::newRow("vtt skips NOTE, STYLE, REGION blocks")
            << CaptionFileType::vtt
            << "WEBVTT\n\nNOTE 00:00:01.000 --> 00:00:02.000\nx\n\nSTYLE\n00:00:01.000 --> 00:00:02.000\n\n"
               "REGION\n00:00:01.000 --> 00:00:02.000\ny\n\n00:03.000 --> 00:04.000 align:start\nCue"
            << Cues { cue(3, 4, "Cue") };
        // The header line may follow a byte-order mark and carry text, including an arrow, without
        // being read as a cue.
        QTest::newRow("vtt header after a byte-order mark")
            << CaptionFileType::vtt << "\uFEFFWEBVTT - Lesson 1 --> Lesson 2\n\n00:01.000 --> 00:02.000\nCue"
            << Cues { cue(1, 2, "Cue") };
        QTest::newRow("vtt without header")
            << CaptionFileType::vtt << "00:01.000 --> 00:02.000\nCue" << Cues { cue(1, 2, "Cue") };
        // Tabs serve as separators around the arrow and before the settings.
        QTest::newRow("tab before cue settings")
            << CaptionFileType::vtt << "00:01.000\t-->\t00:02.000\tline:0\nCue" << Cues { cue(1, 2, "Cue") };
    }
    void cueBlocks()
    {
        QFETCH(CaptionFileType, type);
        QFETCH(QString, content);
        QFETCH(Cues, expected);
        QVERIFY(sameCues(parsed([&] { return CaptionParser::parse(content, type); }), expected));
    }

    void errors_data()
    {
        QTest::addColumn<CaptionFileType>("type");
        QTest::addColumn<QString>("content");
        QTest::addColumn<Kind>("kind");
        // Each format must report an empty file when nothing but white space remains, including
        // ideographic space, U+2028 and a byte-order mark.
        for (auto type : { CaptionFileType::lrc, CaptionFileType::srt, CaptionFileType::vtt }) {
            // displayName gives the row names a per-format prefix; toLatin1 turns it into the char
            // data addRow's format string needs.
            const QByteArray name = displayName(type).toLatin1();
            QTest::addRow("%s empty", name.constData()) << type << "" << Kind::emptyCaptionFile;
            QTest::addRow("%s only white space", name.constData())
                << type << " \n\t\r\n\u3000\u2028" << Kind::emptyCaptionFile;
            QTest::addRow("%s only a byte-order mark", name.constData()) << type << "\uFEFF \n"
                                                                         << Kind::emptyCaptionFile;
        }
        // Text with no tags at all counts as empty, whereas metadata only or only malformed times
        // count as bad timestamps.
        QTest::newRow("lrc plain text") << CaptionFileType::lrc << "just some words\nmore" << Kind::emptyCaptionFile;
        QTest::newRow("lrc only metadata")
            << CaptionFileType::lrc << "[ti:Title]\n[offset:+200]" << Kind::invalidCaptionTimestamps;
        QTest::newRow("lrc only malformed times")
            << CaptionFileType::lrc << "[00:60.00]A\n[1:2:3]B" << Kind::invalidCaptionTimestamps;
        // Timed lines whose text is empty once word tags are removed leave an empty file.
        QTest::newRow("lrc timed lines without text")
            << CaptionFileType::lrc << "[00:01.00]\n[00:02.00] <00:02.50> " << Kind::emptyCaptionFile;
        QTest::newRow("srt without arrow")
            << CaptionFileType::srt << "1\nHello\n\n2\nWorld" << Kind::invalidCaptionTimestamps;
        // With valid times but no text, SRT reports an empty file rather than bad timestamps.
        QTest::newRow("srt arrows without text") << CaptionFileType::srt << "1\n00:00:01,000 --> 00:00:02,000\n"
                                                 << Kind::emptyCaptionFile;
        // One block with its end before its start fails the whole parse, even after a good block.
        QTest::newRow("srt end before start")
            << CaptionFileType::srt << "00:00:01,000 --> 00:00:02,000\nA\n\n00:00:04,000 --> 00:00:03,000\nB"
            << Kind::invalidCaptionTimestamps;
        // More than one arrow, seconds over 59, minutes over 59 in a full time, four colon parts,
        // an empty side or a non-finite number are all timestamp errors.
        QTest::newRow("srt two arrows") << CaptionFileType::srt << "00:01.000 --> 00:02.000 --> 00:03.000\nA"
                                        << Kind::invalidCaptionTimestamps;
        QTest::newRow("srt seconds of 75")
            << CaptionFileType::srt << "00:75.000 --> 00:76.000\nA" << Kind::invalidCaptionTimestamps;
        QTest::newRow("srt minutes above 59")
            << CaptionFileType::srt << "00:60:00.000 --> 00:61:00.000\nA" << Kind::invalidCaptionTimestamps;
        QTest::newRow("srt four pieces") << CaptionFileType::srt << "0:00:00:01.000 --> 00:02.000\nA"
                                         << Kind::invalidCaptionTimestamps;
        QTest::newRow("srt empty side") << CaptionFileType::srt << "00:00:01,000 -->\nA"
                                        << Kind::invalidCaptionTimestamps;
        QTest::newRow("srt non-finite seconds")
            << CaptionFileType::srt << "00:00:inf --> 00:00:02,000\nA" << Kind::invalidCaptionTimestamps;
        QTest::newRow("srt bad block after a good one fails all")
            << CaptionFileType::srt << "00:01.000 --> 00:02.000\nA\n\n00:xx.000 --> 00:03.000\nB"
            << Kind::invalidCaptionTimestamps;
        // A WebVTT file with only a header, or a header and a NOTE, has no cue and fails on
        // timestamps.
        QTest::newRow("vtt only header") << CaptionFileType::vtt << "WEBVTT" << Kind::invalidCaptionTimestamps;
        QTest::newRow("vtt header and note")
            << CaptionFileType::vtt << "WEBVTT\n\nNOTE --> nothing" << Kind::invalidCaptionTimestamps;
    }
    void errors()
    {
        QFETCH(CaptionFileType, type);
        QFETCH(QString, content);
        QFETCH(Kind, kind);
        QCOMPARE(parseError(content, type), std::optional<Kind>(kind));
    }

    void files_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<CaptionFileType>("type");
        QTest::addColumn<Cues>("expected");
        // Fixtures cover the same rules through parseFile, so reading and decoding run before
        // parsing.
        QTest::newRow("bom before webvtt header")
            << "bom-before-webvtt-header.vtt" << CaptionFileType::vtt << Cues { cue(1, 2, "After the mark") };
        QTest::newRow("bom before first lrc tag")
            << "bom-before-first-lrc-tag.lrc" << CaptionFileType::lrc
            << Cues { cue(1, 3, "First line after the mark"), cue(3, 8, "Second") };
        QTest::newRow("crlf line endings") << "crlf-line-endings.srt" << CaptionFileType::srt
                                           << Cues { cue(1, 2.5, "Windows line ends"), cue(3, 4, "Second") };
        QTest::newRow("extra whitespace")
            << "extra-whitespace.srt" << CaptionFileType::srt << Cues { cue(1, 2, "Padded text"), cue(3, 4, "Tabbed") };
        QTest::newRow("settings, note, style, region")
            << "settings-note-style-region.vtt" << CaptionFileType::vtt
            << Cues { cue(1, 2, "<v Anna>First</v>"), cue(3, 4.5, "Second") };
        // As with text input, repeated tags give a cue at each time, and an equal start ends the
        // earlier cue at once, 1 to 1.
        QTest::newRow("word tags, repeats and order") << "word-tags-repeats-and-order.lrc" << CaptionFileType::lrc
                                                      << Cues { cue(1, 1, "Chorus"), cue(1, 5, "Same time second"),
                                                             cue(10, 20, "Word by word"), cue(20, 25, "Chorus") };
    }
    void files()
    {
        QFETCH(QString, name);
        QFETCH(CaptionFileType, type);
        QFETCH(Cues, expected);
        QVERIFY(sameCues(
            parsed([&] { return CaptionParser::parseFile(fixture(name.toUtf8().constData()), type); }), expected));
    }

    void unreadableFiles_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<Kind>("kind");
        // Bytes that are not valid UTF-8, a path that does not exist, a directory and a device all
        // fail as unreadable.
        QTest::newRow("latin-1 bytes") << fixture("latin1-not-utf8.srt") << Kind::failedToReadCaptionFile;
        QTest::newRow("truncated sequence") << fixture("truncated-utf8-sequence.srt") << Kind::failedToReadCaptionFile;
        QTest::newRow("encoded surrogate") << fixture("encoded-surrogate.srt") << Kind::failedToReadCaptionFile;
        QTest::newRow("overlong encoding") << fixture("overlong-encoding.srt") << Kind::failedToReadCaptionFile;
        QTest::newRow("missing file") << fixture("no-such-file.srt") << Kind::failedToReadCaptionFile;
        QTest::newRow("a folder") << QStringLiteral(LUMARO_TEST_DATA "/captions") << Kind::failedToReadCaptionFile;
        QTest::newRow("a device") << QStringLiteral("/dev/zero") << Kind::failedToReadCaptionFile;
        // Files that read and decode fine report the parser's own error kinds instead.
        QTest::newRow("readable but invalid") << fixture("end-before-start.srt") << Kind::invalidCaptionTimestamps;
        QTest::newRow("readable but only metadata") << fixture("metadata-only.lrc") << Kind::invalidCaptionTimestamps;
    }
    void unreadableFiles()
    {
        QFETCH(QString, path);
        QFETCH(Kind, kind);
        // The type comes from the extension; the folder and the device are tried as SRT.
        const auto type = path.endsWith(".lrc") ? CaptionFileType::lrc : CaptionFileType::srt;
        QCOMPARE(fileError(path, type), std::optional<Kind>(kind));
    }

    void decodingIsStrictAndDropsOneMark()
    {
        // Only one leading byte-order mark is removed: two marks before "a" leave one in the text.
        QCOMPARE(CaptionParser::decodeText(QByteArray("\xef\xbb\xbf\xef\xbb\xbf"
                                                      "a")),
            QStringLiteral("\uFEFF"
                           "a"));
        // A mark that is not at the start stays.
        QCOMPARE(CaptionParser::decodeText(QByteArray("a\xef\xbb\xbf")), QStringLiteral("a\uFEFF"));
        // A four-byte sequence decodes into one supplementary code point, and an embedded NUL is
        // kept rather than ending the text.
        QCOMPARE(CaptionParser::decodeText(QByteArray("\xf0\x9f\x98\x80")), QStringLiteral("\U0001F600"));
        QCOMPARE(CaptionParser::decodeText(QByteArray("a\0b", 3)), QStringView(u"a\0b", 3).toString());
        // Decoding gives no value for a code point above U+10FFFF, an invalid lead byte or a lone
        // continuation byte.
        QVERIFY(!CaptionParser::decodeText(QByteArray("\xf4\x90\x80\x80"))); // above U+10FFFF
        QVERIFY(!CaptionParser::decodeText(QByteArray("\xff")));
        QVERIFY(!CaptionParser::decodeText(QByteArray("\x80")));
        // Empty input decodes to an empty string, not to a failure.
        QCOMPARE(CaptionParser::decodeText(QByteArray()), QString());
    }

    void fileTooLargeIsUnreadable()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath("huge.srt");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // One byte over maximumFileSize must already make parseFile refuse the file.
        QVERIFY(file.resize(CaptionParser::maximumFileSize + 1)); // sparse: no disk used
        file.close();
        QCOMPARE(fileError(path, CaptionFileType::srt), std::optional<Kind>(Kind::failedToReadCaptionFile));
    }

    // A read takes the file's bytes up to the limit and one more, whatever its size said when it was
    // measured; room is made for the bytes that come, not for the whole limit.
    void aReadStopsOneBytePastTheLimit_data()
    {
        QTest::addColumn<int>("bytes");
        QTest::addColumn<int>("measured");
        QTest::addColumn<int>("limit");
        QTest::addColumn<int>("read");
        QTest::newRow("within the limit") << 10 << 10 << 16 << 10;
        QTest::newRow("at the limit") << 16 << 16 << 16 << 16;
        // With limit 16 and 40 bytes the read returns 17, one past the limit, so a result longer
        // than the limit shows the source held more.
        QTest::newRow("past the limit") << 40 << 40 << 16 << 17;
        QTest::newRow("empty") << 0 << 0 << 16 << 0;
        // The device claims 3 bytes but holds 1000; the read must keep going past the measured
        // size, up to limit + 1.
        QTest::newRow("grown since measured, within the limit") << 1000 << 3 << 5000 << 1000;
        QTest::newRow("grown since measured, past the limit") << 1000 << 3 << 50 << 51;
    }
    void aReadStopsOneBytePastTheLimit()
    {
        QFETCH(int, bytes);
        QFETCH(int, measured);
        QFETCH(int, limit);
        QFETCH(int, read);
        QByteArray content(bytes, 'x');
        // Cycling letters vary from byte to byte, so a skipped or repeated chunk changes the
        // comparison.
        for (int i = 0; i < bytes; ++i)
            content[i] = char('a' + i % 26);
        GrownFile file(content, measured);
        // The expected bytes are the first min(bytes, limit + 1) of the content.
        QCOMPARE(CaptionParser::readAtMost(file, limit), content.left(read));
    }

    void aSmallFileTakesRoomForItsBytesOnly()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath("short.srt");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write("1\n00:00:01,000 --> 00:00:02,000\nHello\n") > 0);
        file.close();
        const QByteArray bytes = CaptionParser::readFile(path);
        // file.size() on the closed QFile reads the size from the file system, the length just
        // written.
        QCOMPARE(bytes.size(), file.size());
        // A capacity under 4096 shows the buffer was sized to the file's bytes, not to the maximum
        // file size; the capacity is printed on failure.
        QVERIFY2(bytes.capacity() < 4096, qPrintable(QString::number(bytes.capacity())));
    }
};

// QTEST_APPLESS_MAIN runs the tests without creating any application object.
QTEST_APPLESS_MAIN(TestCaptionParser)
#include "tst_caption_parser.moc"
