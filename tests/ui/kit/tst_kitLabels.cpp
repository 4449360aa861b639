// The kit's label and the line breaks of the texts it wraps.
#include "ui/kit/Labels.h"
#include "ui/kit/LineBreaks.h"
#include "ui/kit/LumaroStyle.h"
#include "ui/kit/TextLines.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QFontMetricsF>
#include <QTest>
#include <QImage>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <QTextCharFormat>
#include <QTextLayout>

#include <malloc.h>

using namespace lumaro;

namespace {

// The grapheme clusters of the text that ask for a colour emoji, set in the emoji font alone: Qt draws them so as
// one picture each, and otherwise takes a joiner or a variation selector from another font.
QList<QTextLayout::FormatRange> emojiFormats(const QString& text)
{
    QTextCharFormat emoji;
    emoji.setFontFamilies(QStringList { QStringLiteral("Noto Color Emoji") });
    emoji.setFontStyleStrategy(QFont::NoFontMerging);
    QList<QTextLayout::FormatRange> ranges;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    for (qsizetype end = graphemes.toNextBoundary(); end > 0; end = graphemes.toNextBoundary()) {
        const QString cluster = text.mid(start, end - start);
        const char32_t first = cluster.toUcs4().value(0);
        if ((first >= 0x1F000 && first < 0x1FC00) || cluster.contains(QChar(0xFE0F)))
            ranges.append({ int(start), int(end - start), emoji });
        start = end;
    }
    return ranges;
}

// Qt's own layout of the text, emoji in their font, ready for its lines.
void beginLayout(QTextLayout& layout, QTextOption::WrapMode wrap)
{
    QTextOption option;
    option.setWrapMode(wrap);
    layout.setTextOption(option);
    layout.setFormats(emojiFormats(layout.text()));
    layout.beginLayout();
}

// The lines Qt lays the text out in at `width`, without the joiners.
QStringList linesOf(const QString& text, const QFont& font, double width)
{
    QTextLayout layout(text, font);
    beginLayout(layout, QTextOption::WrapAtWordBoundaryOrAnywhere);
    QStringList lines;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        lines << text.mid(line.textStart(), line.textLength()).remove(QChar(0x2060)).trimmed();
    }
    layout.endLayout();
    return lines;
}

// The width of the text on one line as Qt shapes it whole.
double wholeWidth(const QString& text, const QFont& font)
{
    QTextLayout layout(text, font);
    beginLayout(layout, QTextOption::NoWrap);
    const QTextLine line = layout.createLine();
    layout.endLayout();
    return line.naturalTextWidth();
}

// How wide the ink of the text is, drawn as the kit draws its lines.
int inkWidth(const QString& text, const QFont& font)
{
    QImage image(400, 60, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setPen(Qt::black);
        TextLines::layOut(text, font, 380, 1).draw(painter, QRect(10, 5, 380, 50), font);
    }
    int left = image.width();
    int right = -1;
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(row[x]) > 0) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    return right < left ? 0 : right - left + 1;
}

const QString missingMedia = QStringLiteral("このプロジェクトのメディアファイルが見つかりません。もう一度読み込むとクリップを再生できます。");

} // namespace

class TestKitLabels : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Across many widths, no line of the Japanese text breaks inside a phrase, and its last line is
    // never one character alone.
    void japaneseBreaksBetweenPhrases_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("wholePhrases");
        QTest::newRow("missing media") << missingMedia
                                       << QStringList { QStringLiteral("読み込むと"), QStringLiteral("見つかりません"),
                                              QStringLiteral("プロジェクトの"), QStringLiteral("できます") };
        QTest::newRow("import replaces the library")
            << QStringLiteral("読み込むと、この Mac の現在の Lumaro ライブラリが置き換えられます。")
            << QStringList { QStringLiteral("読み込むと"), QStringLiteral("ライブラリが") };
        QTest::newRow("captions replace the draft")
            << QStringLiteral("字幕を読み込むと、この下書きのセグメントがすべて置き換えられます。この変更は保存前なら取り消せます。")
            << QStringList { QStringLiteral("読み込むと"), QStringLiteral("下書きの"), QStringLiteral("セグメントが") };
        // Where a lone "み" was seen: the contents panel's project line.
        QTest::newRow("contents panel status")
            << QStringLiteral("完了 - 12件のクリップ - 33% 学習済み - オーディオ - 駅のアナウンスを聞き取る練習")
            << QStringList { QStringLiteral("済み"), QStringLiteral("クリップ"), QStringLiteral("聞き取る") };
        // The project row of a new project: the percentage's word stays whole.
        QTest::newRow("contents panel status, nothing learned")
            << QStringLiteral("未準備 - 10件のクリップ - 0% 学習済み") << QStringList { QStringLiteral("学習済み") };
        QTest::newRow("settings note") << QStringLiteral(
            "インターフェイスの言語はすぐに切り替わります。AI の解説にはアプリの言語が使われます。")
                                       << QStringList { QStringLiteral("切り替わります"),
                                              QStringLiteral("使われます") };
    }
    void japaneseBreaksBetweenPhrases()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, wholePhrases);
        const QFont font = LumaroStyle::font(TextStyle::callout, QFont::Medium);
        const QString prepared = withPhraseLineBreaks(text);
        QCOMPARE(QString(prepared).remove(QChar(0x2060)), text);
        const double natural = QFontMetricsF(font).horizontalAdvance(text);
        // From about twelve characters a line (a phrase longer than a line breaks where it must).
        for (double width = 12 * QFontMetricsF(font).height(); width < natural; width += 7) {
            const QStringList lines = linesOf(prepared, font, width);
            QCOMPARE(lines.join(QString()).remove(u' '), QString(text).remove(u' '));
            for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
                const QString seam = lines[i] + u'|' + lines[i + 1];
                for (const QString& phrase : wholePhrases)
                    for (qsizetype cut = 1; cut < phrase.size(); ++cut)
                        QVERIFY2(!seam.contains(phrase.left(cut) + u'|' + phrase.mid(cut)),
                            qPrintable(QStringLiteral("%1 at %2: %3").arg(phrase).arg(width).arg(lines.join(u'/'))));
            }
            if (lines.size() > 1)
                QVERIFY2(QString(lines.last()).remove(u'。').size() > 1,
                    qPrintable(QStringLiteral("at %1: %2").arg(width).arg(lines.join(u'/'))));
            // The kit's own layout gives the same lines, without joiners.
            QCOMPARE(TextLines::layOut(text, font, width, 100).lines, lines);
        }
    }

    void otherTextKeepsItsBreaks_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("prepared");
        QTest::newRow("English") << QStringLiteral("Import it again to play its clips.")
                                 << QStringLiteral("Import it again to play its clips.");
        QTest::newRow("Chinese: only the last two characters joined")
            << QStringLiteral("此项目的媒体文件丢失。") << QStringLiteral("此项目的媒体文件丢\u2060失。");
        QTest::newRow("one Han character") << QStringLiteral("字") << QStringLiteral("字");
        QTest::newRow("Han outside the BMP: a pair is one character")
            << QStringLiteral("吉野家𠮷野𠮷") << QStringLiteral("吉野家𠮷野\u2060𠮷");
        QTest::newRow("flags are no Han characters") << QStringLiteral("🇯🇵🇨🇳") << QStringLiteral("🇯🇵🇨🇳");
        QTest::newRow("nor are emoji after Han") << QStringLiteral("日本🙂🙂") << QStringLiteral("日本🙂🙂");
        QTest::newRow("empty") << QString() << QString();
    }
    void otherTextKeepsItsBreaks()
    {
        QFETCH(QString, text);
        QFETCH(QString, prepared);
        QCOMPARE(withPhraseLineBreaks(text), prepared);
    }

    void labelsCutOrWrapAsTheirScreenAsks_data()
    {
        QTest::addColumn<int>("elide"); // -1: none
        QTest::addColumn<bool>("toolTip");
        QTest::addColumn<QString>("shownStart");
        QTest::addColumn<QString>("shownEnd");
        QTest::newRow("a tag's title, cut at the end") << int(Qt::ElideRight) << true << "Songs" << QStringLiteral("…");
        QTest::newRow("a file's name, cut in the middle") << int(Qt::ElideMiddle) << true << "Songs" << ".mp3";
        QTest::newRow("a provider's name, no tooltip") << int(Qt::ElideRight) << false << "Songs" << QStringLiteral("…");
    }
    void labelsCutOrWrapAsTheirScreenAsks()
    {
        QFETCH(int, elide);
        QFETCH(bool, toolTip);
        QFETCH(QString, shownStart);
        QFETCH(QString, shownEnd);
        const QString full = QStringLiteral("Songs of the evening\nand of the morning, read slowly twice.mp3");
        LumaroLabelOptions options;
        options.elide = Qt::TextElideMode(elide);
        options.fullTextAsToolTip = toolTip;
        QWidget window;
        auto* label = new LumaroLabel(full, LumaroStyle::font(TextStyle::body), options, &window);
        label->setGeometry(0, 0, 160, 30);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(label->text().startsWith(shownStart));
        QVERIFY(label->text().endsWith(shownEnd));
        QVERIFY(!label->text().contains(u'\n'));
        QVERIFY(QFontMetricsF(label->font()).horizontalAdvance(label->text()) <= 160);
        QCOMPARE(label->fullText(), full);
        QCOMPARE(label->accessibleName(), full);
        QCOMPARE(label->toolTip(), toolTip ? full : QString());
        QCOMPARE(label->textFormat(), Qt::PlainText);
        // It takes the width it is given and asks for none.
        QCOMPARE(label->sizeHint().width(), 0);
        label->resize(2000, 30);
        QCOMPARE(label->text(), QString(full).replace(u'\n', u' '));
    }

    // Texts of colour emoji are laid out from their clusters, measured once: as Qt lays them out with each emoji
    // from the emoji font, every line within its width, a cut one ending in "…".
    void emojiLinesFitTheirWidth_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("joined emoji") << QStringLiteral("👩‍👩‍👧‍👦🏳️‍🌈👍🏽🇯🇵").repeated(12);
        QTest::newRow("emoji between words")
            << QStringLiteral("The early train 🚆 leaves from platform five 🙂 unless the guard says otherwise 👍🏽");
        QTest::newRow("one emoji per line") << QStringLiteral("🇯🇵\n🏳️‍🌈\n👍🏽");
    }
    void emojiLinesFitTheirWidth()
    {
        QFETCH(QString, text);
        const QFont font = LumaroStyle::font(TextStyle::callout);
        const QFontMetricsF metrics(font);
        for (const double width : { 60.0, 97.0, 150.0, 233.0, 400.0 }) {
            for (const int maxLines : { 1, 2, 100 }) {
                const TextLines laidOut = TextLines::layOut(text, font, width, maxLines);
                const QString at = QStringLiteral("%1 px, %2 lines").arg(width).arg(maxLines);
                QVERIFY2(laidOut.lines.size() <= maxLines, qPrintable(at));
                for (qsizetype i = 0; i < laidOut.lines.size(); ++i) {
                    const QString& line = laidOut.lines[i];
                    QVERIFY2(wholeWidth(line, font) <= width + 0.5, qPrintable(at + u": " + line));
                    QVERIFY2(laidOut.heights[i] >= metrics.ascent() + metrics.descent() - 0.01, qPrintable(at));
                }
                if (laidOut.truncated)
                    QVERIFY2(laidOut.lines.last().endsWith(QChar(0x2026)), qPrintable(at));
                else
                    QCOMPARE(laidOut.lines.join(QString()).remove(u' '), QString(text).remove(u'\n').remove(u' '));
                // Where Qt breaks the whole text, there too.
                if (maxLines == 100 && !text.contains(u'\n'))
                    QCOMPARE(laidOut.lines, linesOf(withPhraseLineBreaks(text), font, width));
            }
        }
    }

    // The text between emoji is measured as Qt shapes it whole (Arabic letters joined, Latin pairs kerned): a line
    // is cut only where the whole line is wider than its room.
    void runsBetweenEmojiAreMeasuredWhole_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("room"); // past the whole line's width
        const QStringList texts { QStringLiteral("مرحبا بالعالم، كيف حالك اليوم؟ 🙂"),
            QStringLiteral("AVAVAV To 🙂 AVAVAV Yo"), QStringLiteral("🇯🇵 AVAVAV To WAVY"),
            QStringLiteral("🇯🇵🇨🇳🇰🇷🇺🇸") };
        for (const QString& text : texts)
            for (const double room : { -3.0, -1.0, 0.25, 1.0, 3.0 })
                QTest::newRow(qPrintable(QStringLiteral("%1, %2 px").arg(text).arg(room))) << text << room;
    }
    void runsBetweenEmojiAreMeasuredWhole()
    {
        QFETCH(QString, text);
        QFETCH(double, room);
        const QFont font = LumaroStyle::font(TextStyle::callout);
        const double width = wholeWidth(text, font) + room;
        const bool fits = room > 0;
        const TextLines one = TextLines::layOut(text, font, width, 1);
        QCOMPARE(one.truncated, !fits);
        QCOMPARE(one.lines.first().endsWith(QChar(0x2026)), !fits);
        if (fits)
            QCOMPARE(one.lines.first(), text);
        // Wrapped, it takes one line where it fits.
        QCOMPARE(TextLines::layOut(text, font, width, 3).lines.size() == 1, fits);
        QCOMPARE(TextLines::naturalWidth(text, font) <= width, fits);
    }

    // A joined emoji (a rainbow flag, a family, two people holding hands) is drawn as one picture, as wide as any
    // other emoji, not as the emoji it joins.
    void joinedEmojiAreOnePicture_data()
    {
        QTest::addColumn<QString>("emoji");
        QTest::newRow("rainbow flag") << QStringLiteral("🏳️‍🌈");
        QTest::newRow("family") << QStringLiteral("👨‍👩‍👧‍👦");
        QTest::newRow("people holding hands") << QStringLiteral("🧑🏿‍🤝‍🧑🏻");
        QTest::newRow("red heart") << QStringLiteral("❤️");
        QTest::newRow("keycap") << QStringLiteral("#️⃣");
    }
    void joinedEmojiAreOnePicture()
    {
        QFETCH(QString, emoji);
        const QFont font = LumaroStyle::font(TextStyle::callout);
        const int one = inkWidth(QStringLiteral("🙂"), font);
        QVERIFY(one > 0);
        QVERIFY2(inkWidth(emoji, font) <= one + 2, qPrintable(QStringLiteral("%1 px, one emoji %2 px").arg(inkWidth(emoji, font)).arg(one)));
        QCOMPARE(TextLines::naturalWidth(emoji, font), TextLines::naturalWidth(QStringLiteral("🙂"), font));
        // Within words too.
        const QString words = QStringLiteral("Pride ") + emoji + QStringLiteral(" day");
        QCOMPARE(TextLines::naturalWidth(words, font), wholeWidth(words, font));
    }

    // Symbols an emoji font shows by default (⭐ ✅ ❌ ✨ ⚡) are emoji: measured and drawn from the emoji font, as wide
    // as any other emoji and in its colours, within words too.
    void symbolsShownAsEmojiAreEmoji_data()
    {
        QTest::addColumn<QString>("emoji");
        QTest::newRow("star") << QStringLiteral("⭐");
        QTest::newRow("check mark") << QStringLiteral("✅");
        QTest::newRow("cross mark") << QStringLiteral("❌");
        QTest::newRow("sparkles") << QStringLiteral("✨");
        QTest::newRow("high voltage") << QStringLiteral("⚡");
    }
    void symbolsShownAsEmojiAreEmoji()
    {
        QFETCH(QString, emoji);
        const QFont font = LumaroStyle::font(TextStyle::callout);
        const QString words = QStringLiteral("Well done ") + emoji + QStringLiteral(" today");
        QCOMPARE(TextLines::naturalWidth(emoji, font), TextLines::naturalWidth(QStringLiteral("🙂"), font));
        QCOMPARE(TextLines::naturalWidth(words, font),
            TextLines::naturalWidth(QStringLiteral("Well done 🙂 today"), font));
        // Drawn in a black pen, the picture is in colour.
        QImage image(400, 60, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            painter.setPen(Qt::black);
            TextLines::layOut(words, font, 380, 1).draw(painter, QRect(10, 5, 380, 50), font);
        }
        int coloured = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = QColor::fromRgba(image.pixel(x, y));
                coloured += c.alpha() > 200 && c.hsvSaturation() > 100 && c.value() > 100;
            }
        QVERIFY2(coloured > 10, qPrintable(QStringLiteral("%1 coloured pixels").arg(coloured)));
    }

    // Emoji joined by U+200D that the emoji font has no one picture for (a run of 😀) are drawn side by side: a line
    // breaks between them and a cut one keeps those that fit before its "…", as with emoji that are not joined.
    void aJoinedRunWithoutOnePictureBreaksBetweenItsEmoji_data()
    {
        QTest::addColumn<QString>("text");
        const QString run = QStringList(60, QStringLiteral("😀")).join(QChar(0x200D));
        QTest::newRow("joined smileys") << run;
        QTest::newRow("after words") << QStringLiteral("So happy ") + run;
    }
    void aJoinedRunWithoutOnePictureBreaksBetweenItsEmoji()
    {
        QFETCH(QString, text);
        const QFont font = LumaroStyle::font(TextStyle::callout);
        const double one = TextLines::naturalWidth(QStringLiteral("😀"), font);
        QVERIFY(one > 0);
        for (const double width : { 60.0, 97.0, 150.0, 233.0 }) {
            for (const int maxLines : { 1, 2 }) {
                const TextLines laidOut = TextLines::layOut(text, font, width, maxLines);
                const QString at = QStringLiteral("%1 px, %2 lines").arg(width).arg(maxLines);
                QCOMPARE(laidOut.lines.size(), maxLines);
                QVERIFY2(laidOut.truncated && laidOut.lines.last().endsWith(QChar(0x2026)), qPrintable(at));
                for (const QString& line : laidOut.lines) {
                    QVERIFY2(wholeWidth(line, font) <= width + 0.5, qPrintable(at + u": " + line));
                    if (text.startsWith(QStringLiteral("😀")))
                        QVERIFY2(line.contains(QStringLiteral("😀")), qPrintable(at + u": " + line));
                }
            }
        }
    }

    // The layouts a thread keeps weigh what they hold: short texts at many widths (the timeline's labels at
    // every zoom step) stay within 16 MB, and a change of the fonts gives them back.
    void theLayoutCacheStaysWithinItsMemory()
    {
#if defined(__SANITIZE_ADDRESS__)
        QSKIP("The sanitizer's allocator keeps its own account.");
#else
        const QFont font = LumaroStyle::font(TextStyle::caption);
        const auto heapBytes = [] { return qint64(mallinfo2().uordblks); };
        const qint64 before = heapBytes();
        for (int text = 0; text < 120; ++text) {
            const QString label = QString::number(text % 100).rightJustified(2, u'0');
            for (int width = 0; width < 1200; ++width)
                TextLines::layOut(label, font, 20 + width * 0.5 + text * 1e-3, 1);
        }
        const qint64 held = heapBytes() - before;
        QVERIFY2(held <= qint64(16) << 20, qPrintable(QStringLiteral("%1 MB held").arg(held / double(1 << 20))));
        Q_EMIT qGuiApp->fontDatabaseChanged();
        TextLines::layOut(QStringLiteral("00"), font, 30, 1);
        const qint64 after = heapBytes() - before;
        QVERIFY2(after <= qint64(1) << 20, qPrintable(QStringLiteral("%1 MB still held").arg(after / double(1 << 20))));
#endif
    }

    void plainLabelsKeepTheirText()
    {
        LumaroLabel* label = plainLabel(QStringLiteral("<b>Usage</b>"), LumaroStyle::font(TextStyle::largeTitle), nullptr,
            { .colour = &LumaroStyle::secondaryText });
        const std::unique_ptr<LumaroLabel> owned(label);
        label->ensurePolished();
        QCOMPARE(label->text(), QStringLiteral("<b>Usage</b>"));
        QCOMPARE(label->textFormat(), Qt::PlainText);
        QCOMPARE(label->palette().color(QPalette::WindowText), LumaroStyle::secondaryText(LumaroStyle::colorScheme(label)));
        QVERIFY(label->sizeHint().width() > 0);
    }

    void copiedTextHasNoJoiners()
    {
        // The joiners only steer line breaks: a phrase copied out of a label pastes as it reads.
        keepWordJoinersOffTheClipboard();
        const QString text = QStringLiteral("メディアを読み込むと学習を始められます。");
        QLabel label;
        setWrappedText(&label, text);
        QVERIFY(label.text() != text);
        label.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        label.show();
        QVERIFY(QTest::qWaitForWindowActive(&label));
        label.setFocus();
        label.setSelection(0, int(label.text().size()));
        QTest::keyClick(&label, Qt::Key_C, Qt::ControlModifier);
        QTRY_COMPARE(QGuiApplication::clipboard()->text(), text);
    }
};

QTEST_MAIN(TestKitLabels)
#include "tst_kitLabels.moc"
