/*
 * Checks LumaroStyle's colour tokens, opacities, fonts and contrast arithmetic. Colours are looked
 * up either by token and scheme, or through a widget whose scheme follows the palette it inherits
 * from its window. Data-driven slots store tokens as int in QTest columns and cast them back to
 * Token. The Japanese glyph preference is global state set through setPrefersJapaneseGlyphs, and
 * its test sets it back to false before ending.
 */
#include "ui/kit/GlassSurface.h"
#include "ui/kit/LumaroStyle.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

using namespace lumaro;
using T = LumaroStyle::Token;

class TestLumaroStyle : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void namedColours_data()
    {
        // The token is stored as an int and turned back into a Token with T(token) when fetched.
        QTest::addColumn<int>("token");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QColor>("expected");
        QTest::newRow("sidebar dark") << int(T::sidebar) << true << QColor(28, 28, 31);
        QTest::newRow("sidebar light") << int(T::sidebar) << false << QColor(244, 242, 247);
        QTest::newRow("library dark") << int(T::libraryContentBackground) << true << QColor(39, 37, 36);
        QTest::newRow("detail dark") << int(T::detailContentBackground) << true << QColor(39, 37, 36);
        QTest::newRow("chrome light") << int(T::libraryChromeBackdrop) << false << QColor(255, 255, 255);
        QTest::newRow("circle dark fill, dark") << int(T::toolbarCircleButtonDarkFill) << true << QColor(33, 32, 32);
        // The dark circle fill is the same colour in both schemes.
        QTest::newRow("circle dark fill, light") << int(T::toolbarCircleButtonDarkFill) << false << QColor(33, 32, 32);
        QTest::newRow("onAccent") << int(T::onAccent) << true << QColor(Qt::white);
    }
    void namedColours()
    {
        QFETCH(int, token);
        QFETCH(bool, dark);
        QFETCH(QColor, expected);
        const QColor c = LumaroStyle::color(T(token), dark ? ColorScheme::dark : ColorScheme::light);
        // Comparing rgba() includes alpha, so a translucent token with matching RGB would still
        // fail.
        QCOMPARE(c.rgba(), expected.rgba());
    }

    void lightFallsBackToWindowBackground()
    {
        for (auto s : { ColorScheme::light, ColorScheme::dark })
            QCOMPARE(LumaroStyle::libraryContentBackground(s), LumaroStyle::detailContentBackground(s));
        // In the light scheme the library background equals the window canvas.
        QCOMPARE(LumaroStyle::libraryContentBackground(ColorScheme::light), LumaroStyle::canvas(ColorScheme::light));
    }

    void accentAndOpacities()
    {
        const QColor a = LumaroStyle::accent();
        // Channels are compared in thousandths after rounding, which tolerates the float rounding
        // of stored colour channels.
        QCOMPARE(qRound(a.redF() * 1000), 640);
        QCOMPARE(qRound(a.greenF() * 1000), 450);
        QCOMPARE(qRound(a.blueF() * 1000), 960);
        QCOMPARE(qRound(LumaroStyle::glassControlHover().alphaF() * 100), 24);
        QCOMPARE(qRound(LumaroStyle::contentsPanelBackground(ColorScheme::light).alphaF() * 100), 82);
        QCOMPARE(qRound(LumaroStyle::contentsPanelBackground(ColorScheme::dark).alphaF() * 100), 88);
        // The opacity factor multiplies the base colour's own alpha.
        QCOMPARE(qRound(LumaroStyle::withOpacity(QColor(0, 0, 0, 128), 0.5).alphaF() * 100), 25);
    }

    void schemeFollowsWindowPalette()
    {
        QWidget w;
        w.setPalette(LumaroStyle::palette(ColorScheme::dark));
        // The child has no palette of its own, so it takes the parent's. Resetting the parent's
        // palette below flips the child's scheme.
        QWidget child(&w);
        QCOMPARE(LumaroStyle::colorScheme(&child), ColorScheme::dark);
        QCOMPARE(LumaroStyle::color(T::sidebar, &child), QColor(28, 28, 31));
        w.setPalette(LumaroStyle::palette(ColorScheme::light));
        QCOMPARE(LumaroStyle::colorScheme(&child), ColorScheme::light);
    }

    void textStylesInPixels()
    {
        QCOMPARE(LumaroStyle::font(TextStyle::body).pixelSize(), 13);
        QCOMPARE(LumaroStyle::font(TextStyle::caption2, QFont::DemiBold).pixelSize(), 10);
        QCOMPARE(LumaroStyle::font(TextStyle::caption2, QFont::DemiBold).weight(), QFont::DemiBold);
        QCOMPARE(LumaroStyle::font(TextStyle::headline).weight(), QFont::Bold);
        QCOMPARE(LumaroStyle::font(TextStyle::largeTitle).pixelSize(), 26);
    }

    void focusRingContrast_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<int>("token");
        const T surroundings[] = { T::canvas, T::surface, T::elevatedSurface, T::sidebar, T::libraryContentBackground,
            T::detailContentBackground, T::libraryChromeBackdrop, T::selectedRow, T::regularMaterial,
            T::contentsPanelBackground, T::toolbarCircleButtonDarkFill, T::toolbarCircleButtonLightFill, T::accent };
        for (bool dark : { false, true })
            for (T token : surroundings) {
                // Each circle fill belongs to one scheme only.
                if (token == (dark ? T::toolbarCircleButtonLightFill : T::toolbarCircleButtonDarkFill))
                    continue;
                // Rows are named by scheme and numeric token, for example "dark 3".
                QTest::addRow("%s %d", dark ? "dark" : "light", int(token)) << dark << int(token);
            }
    }
    void focusRingContrast()
    {
        QFETCH(bool, dark);
        QFETCH(int, token);
        const ColorScheme scheme = dark ? ColorScheme::dark : ColorScheme::light;
        // Translucent surfaces as they are seen: over the window background.
        const QColor around = sourceOver(LumaroStyle::color(T(token), scheme), LumaroStyle::canvas(scheme));
        // On the accent (a selected row, a selection's bar), a control draws the ring made for it.
        const bool onAccent = T(token) == T::accent;
        const QColor ring = onAccent ? LumaroStyle::focusRingOnAccent() : LumaroStyle::focusRing(scheme);
        const QColor halo = onAccent ? LumaroStyle::focusRingHaloOnAccent() : LumaroStyle::focusRingHalo(scheme);
        // Requires a ratio of at least 3.0 against the surrounding surface, with the measured
        // ratio printed on failure.
        QVERIFY2(LumaroStyle::contrastRatio(ring, around) >= 3.0,
            qPrintable(QString::number(LumaroStyle::contrastRatio(ring, around))));
        // Inside, the lining keeps the ring apart from any fill, the accent included.
        QVERIFY(LumaroStyle::contrastRatio(ring, halo) >= 3.0);
    }

    void contrastRatioFollowsWcag()
    {
        // Black on white is 21:1, so 2100 after scaling; grey 118 on white is 4.54:1.
        QCOMPARE(qRound(LumaroStyle::contrastRatio(Qt::black, Qt::white) * 100), 2100);
        QCOMPARE(LumaroStyle::contrastRatio(Qt::red, Qt::red), 1.0);
        QCOMPARE(qRound(LumaroStyle::contrastRatio(QColor(118, 118, 118), Qt::white) * 100), 454);
    }

    void japaneseGlyphsComeFirstForJapanese()
    {
        const QString sc = QStringLiteral("Noto Sans CJK SC");
        const QString jp = QStringLiteral("Noto Sans CJK JP");
        QStringList families = LumaroStyle::font(TextStyle::body).families();
        // Both families must be in the fallback list for their order to be checked.
        if (!families.contains(sc) || !families.contains(jp))
            QSKIP("Noto Sans CJK not installed");
        QVERIFY(families.indexOf(sc) < families.indexOf(jp));
        LumaroStyle::setPrefersJapaneseGlyphs(true);
        families = LumaroStyle::font(TextStyle::body).families();
        QVERIFY(families.indexOf(jp) < families.indexOf(sc));
        // Turns the global preference off again, which restores the Chinese-first order.
        LumaroStyle::setPrefersJapaneseGlyphs(false);
        QVERIFY(LumaroStyle::font(TextStyle::body).families().indexOf(sc)
            < LumaroStyle::font(TextStyle::body).families().indexOf(jp));
    }
};

QTEST_MAIN(TestLumaroStyle)
#include "tst_lumarostyle.moc"
