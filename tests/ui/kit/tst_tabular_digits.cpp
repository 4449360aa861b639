/*
 * Checks that counts and times drawn with tabular digits take the same width whatever digits they
 * hold. Each row pairs two strings of equal length that measure differently with the plain font
 * metrics but alike through TabularDigits::advance and through the label's size hint. The label is
 * then rendered into a transparent image, and its rightmost painted pixel is compared with the
 * hint, so what is drawn agrees with what is measured. A row is skipped when the caption font's 1
 * and 8 already advance alike, since then plain and tabular widths cannot be told apart.
 */
#include "ui/kit/LumaroStyle.h"
#include "ui/kit/TabularDigitsLabel.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QTest>

using namespace lumaro;

// Digits of equal width for counts and times: numbers of the same length take the same room
// whichever digits they hold, and the label draws what it measures.
class TestTabularDigits : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Rows pair strings of the same length and layout, one mostly of 1s and one of other digits;
    // the CJK row checks that the rule holds when non-Latin text follows the digits.
    void sameLengthSameWidth_data()
    {
        QTest::addColumn<QString>("narrow");
        QTest::addColumn<QString>("wide");
        QTest::newRow("tokens") << QStringLiteral("1,111 tokens") << QStringLiteral("8,808 tokens");
        QTest::newRow("time") << QStringLiteral("Dec 11, 11:11") << QStringLiteral("Dec 30, 20:48");
        QTest::newRow("cjk") << QStringLiteral("1,111 个词元") << QStringLiteral("9,090 个词元");
    }
    void sameLengthSameWidth()
    {
        QFETCH(QString, narrow);
        QFETCH(QString, wide);
        const QFont font = LumaroStyle::font(TextStyle::caption, QFont::Medium);
        const QFontMetricsF metrics(font);
        if (metrics.horizontalAdvance(QStringLiteral("1")) == metrics.horizontalAdvance(QStringLiteral("8")))
            QSKIP("this font's digits are already of equal width");
        // Precondition for the row: the plain metrics must differ, so the equality on the next
        // line comes from the tabular measure and not from the font.
        QVERIFY(metrics.horizontalAdvance(narrow) != metrics.horizontalAdvance(wide));
        QCOMPARE(TabularDigits::advance(narrow, font), TabularDigits::advance(wide, font));

        TabularDigitsLabel label;
        label.setFont(font);
        label.setText(narrow);
        const int narrowHint = label.sizeHint().width();
        label.setText(wide);
        // The hint must stay the same when only the digits change; a label laid out for one count
        // should not shift when the count changes.
        QCOMPARE(label.sizeHint().width(), narrowHint);
        // What is drawn ends where the measure says (right aligned: starts there).
        label.setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        // The 20 extra pixels on the right leave room for ink that runs past the hint to show up
        // in the scan instead of being clipped at the widget's edge.
        label.resize(label.sizeHint() + QSize(20, 0));
        QImage image(label.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        label.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        // Ends as the largest column holding any non-transparent pixel, or -1 when nothing was
        // drawn, which fails the check below.
        int right = -1;
        for (int x = 0; x < image.width(); ++x)
            for (int y = 0; y < image.height(); ++y)
                if (qAlpha(image.pixel(x, y)) > 0)
                    right = x;
        // Allows ink to stop up to 4 pixels short of the hint, since a glyph's ink need not fill
        // its whole advance, and at most 1 pixel past it for rounding.
        QVERIFY2(right >= narrowHint - 4 && right <= narrowHint + 1, qPrintable(QStringLiteral("%1 vs %2").arg(right).arg(narrowHint)));
    }
};

QTEST_MAIN(TestTabularDigits)
#include "tst_tabular_digits.moc"
