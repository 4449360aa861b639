/*
 * Checks the LumaroIcons painter by rendering symbols into offscreen images and reading back which
 * pixels have an alpha of at least 128. The helper drawn paints into a square image through a
 * painter scaled about its centre, and inkBox and covered read the coverage back. The helper inkOf
 * paints in a given colour and reports how many pixels were inked and whether each stays within 8
 * per channel of that colour. Symbols without their own drawing are taken from the Adwaita theme's
 * symbolic SVGs, so the tests that need them skip when svgPath returns an empty path.
 */
#include "ui/kit/Icons.h"

#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QTest>

using namespace lumaro;

namespace {

// Pixels drawn, and whether every drawn pixel has the requested hue.
struct Ink {
    // Counts pixels with alpha of at least 128; allInColour becomes false as soon as one of them
    // is more than 8 off the asked colour in any channel.
    int pixels = 0;
    bool allInColour = true;
};

// Scales about the image centre by translating there, scaling and translating back. With side 24
// and scale 0.92, the 16-pixel icon box at (4, 4) shrinks around (12, 12) to 14.72 pixels.
QImage drawn(const QString& symbol, int side = 48, double scale = 1.0)
{
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.translate(side / 2.0, side / 2.0);
    p.scale(scale, scale);
    p.translate(-side / 2.0, -side / 2.0);
    LumaroIcons::paint(p, QRectF(4, 4, side - 8, side - 8), symbol, Qt::black);
    return image;
}

// Bounding box of the pixels at least half covered.
QRect inkBox(const QImage& image)
{
    // A default QRect is null, and uniting a null rect with another gives the other. The box
    // therefore starts at the first covered pixel, and an image with no coverage returns a null
    // rect.
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) >= 128)
                box |= QRect(x, y, 1, 1);
    return box;
}

bool covered(const QImage& image, int x, int y)
{
    return qAlpha(image.pixel(x, y)) >= 128;
}

Ink inkOf(const QString& symbol, const QColor& colour)
{
    QImage image(48, 48, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        // The painter lives in its own block so that it ends, and all drawing is finished, before
        // the pixels are read below.
        QPainter p(&image);
        LumaroIcons::paint(p, QRectF(4, 4, 40, 40), symbol, colour);
    }
    Ink ink;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb px = image.pixel(x, y);
            if (qAlpha(px) < 128)
                continue;
            ++ink.pixels;
            // Each channel may differ by up to 8, so antialiased edge pixels still count as the
            // asked colour; for example (160, 115, 245) passes against (163, 115, 245).
            if (std::abs(qRed(px) - colour.red()) > 8 || std::abs(qGreen(px) - colour.green()) > 8
                || std::abs(qBlue(px) - colour.blue()) > 8)
                ink.allInColour = false;
        }
    }
    return ink;
}

} // namespace

class TestKitIcons : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void everySymbolDraws_data()
    {
        QTest::addColumn<QString>("symbol");
        // Adds one row per known symbol, named after the symbol.
        for (const QString& symbol : LumaroIcons::knownSymbols())
            QTest::newRow(qPrintable(symbol)) << symbol;
    }
    void everySymbolDraws()
    {
        QFETCH(QString, symbol);
        // A symbol without its own drawing must resolve to a theme file, and that file must be a
        // symbolic SVG.
        if (!LumaroIcons::hasOwnDrawing(symbol)) {
            const QString path = LumaroIcons::svgPath(symbol);
            if (path.isEmpty())
                QSKIP("Adwaita icon theme not installed");
            QVERIFY(QFileInfo(path).fileName().endsWith(QLatin1String("-symbolic.svg")));
        }
        // Recoloured: drawn, and only in the colour asked for.
        const Ink ink = inkOf(symbol, QColor(163, 115, 245));
        // Requires more than 30 inked pixels out of the 2304 in the 48-pixel square; the count is
        // printed on failure.
        QVERIFY2(ink.pixels > 30, qPrintable(QString::number(ink.pixels)));
        QVERIFY(ink.allInColour);
    }

    void table()
    {
        QCOMPARE(LumaroIcons::adwaitaName(QStringLiteral("trash")), QStringLiteral("user-trash"));
        QCOMPARE(LumaroIcons::adwaitaName(QStringLiteral("play.fill")), QStringLiteral("media-playback-start"));
        QVERIFY(LumaroIcons::hasOwnDrawing(QStringLiteral("sparkles")));
        QVERIFY(LumaroIcons::adwaitaName(QStringLiteral("sparkles")).isEmpty());
        // The theme has no single cloud (its overcast sky is two) and no globe (its network is a
        // monitor): both are drawn here.
        QVERIFY(LumaroIcons::hasOwnDrawing(QStringLiteral("cloud")));
        QVERIFY(LumaroIcons::hasOwnDrawing(QStringLiteral("network")));
        QVERIFY(!LumaroIcons::isKnownSymbol(QStringLiteral("no.such.symbol")));
        // An unknown symbol paints nothing at all.
        QCOMPARE(inkOf(QStringLiteral("no.such.symbol"), Qt::black).pixels, 0);
        const QStringList symbols = LumaroIcons::knownSymbols();
        // The set is the same size as the list only if no symbol is listed twice.
        QCOMPARE(QSet<QString>(symbols.begin(), symbols.end()).size(), symbols.size());
    }

    void pixmapAndIcon()
    {
        const QPixmap pm = LumaroIcons::pixmap(QStringLiteral("checkmark.circle.fill"), QSize(20, 20), Qt::red, 2.0);
        // The pixel size is the logical size times the device pixel ratio: 20 × 2.0 = 40.
        QCOMPARE(pm.size(), QSize(40, 40));
        QCOMPARE(pm.devicePixelRatio(), 2.0);
        const QIcon icon = LumaroIcons::icon(QStringLiteral("tag"), Qt::blue);
        QVERIFY(!icon.isNull());
        QVERIFY(!icon.pixmap(16, 16).isNull());
    }

    void arrowsPointWithAShaft_data()
    {
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<bool>("up");
        QTest::newRow("arrow.up") << QStringLiteral("arrow.up") << true;
        QTest::newRow("arrow.down") << QStringLiteral("arrow.down") << false;
    }
    void arrowsPointWithAShaft()
    {
        QFETCH(QString, symbol);
        QFETCH(bool, up);
        // A chevron has nothing on the centre line away from its point; an arrow has its shaft
        // there from end to end, and its head is widest at the pointed end.
        const QImage image = drawn(symbol);
        const QRect box = inkBox(image);
        const int cx = image.width() / 2;
        // Skips two rows at each end of the ink. The image's centre line x = 24 falls between
        // pixels 23 and 24, so either of them may carry the shaft.
        for (int y = box.top() + 2; y <= box.bottom() - 2; ++y)
            QVERIFY2(covered(image, cx, y) || covered(image, cx - 1, y), qPrintable(QString::number(y)));
        auto widthAt = [&](int y) {
            int w = 0;
            for (int x = 0; x < image.width(); ++x)
                w += covered(image, x, y) ? 1 : 0;
            return w;
        };
        // Head and tail rows lie a quarter of the ink height in from each end. For example, a box
        // with top 6 and height 36 (bottom 41) gives rows 15 and 32; the head row must be more
        // than three times wider.
        const int headRow = up ? box.top() + box.height() / 4 : box.bottom() - box.height() / 4;
        const int tailRow = up ? box.bottom() - box.height() / 4 : box.top() + box.height() / 4;
        QVERIFY(widthAt(headRow) > 3 * widthAt(tailRow));
        // The arrow must be taller than 24 pixels, which is 60% of the 40-pixel icon box.
        QVERIFY(box.height() > 0.6 * 40);
    }

    void composeIsNotThePencil()
    {
        const QImage compose = drawn(QStringLiteral("square.and.pencil"));
        const QImage pencil = drawn(QStringLiteral("pencil"));
        // The square's left side is drawn; a lone pencil leaves it empty there.
        QVERIFY(covered(compose, 10, 26) && !covered(pencil, 10, 26));
        int differing = 0;
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 48; ++x)
                differing += covered(compose, x, y) != covered(pencil, x, y) ? 1 : 0;
        // More than 150 of the 2304 pixels must differ in coverage, so the compose symbol is not
        // merely the pencil.
        QVERIFY2(differing > 150, qPrintable(QString::number(differing)));
    }

    void crossFillsItsBox()
    {
        // At the close button's 13-pixel symbol size the cross spans most of its box.
        const double box = LumaroIcons::boxForFontSize(13);
        QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter p(&image);
            // boxAround centres the box for size 13 on (16, 16), the middle of the 32-pixel image.
            LumaroIcons::paint(p, LumaroIcons::boxAround(QPointF(16, 16), 13), QStringLiteral("xmark"), Qt::black);
        }
        const QRect ink = inkBox(image);
        QVERIFY2(ink.width() >= 0.6 * box && ink.height() >= 0.6 * box, qPrintable(QString::number(ink.width())));
        // However small boxForFontSize's result is, the cross must be at least 9 pixels wide.
        QVERIFY(ink.width() >= 9);
    }

    void scaledSymbolsStaySmooth_data()
    {
        QTest::addColumn<double>("scale");
        QTest::newRow("pressed") << 0.92;
        QTest::newRow("hovered") << 1.05;
    }
    void scaledSymbolsStaySmooth()
    {
        QFETCH(double, scale);
        const QString symbol = QStringLiteral("play.fill");
        // play.fill comes from the theme, so without it there is nothing to compare.
        if (LumaroIcons::svgPath(symbol).isEmpty())
            QSKIP("Adwaita icon theme not installed");
        // Drawn through a scaled painter, the cached symbol must match the symbol rendered
        // directly at that size: no dropped or doubled pixel rows (a notched edge).
        const int side = 24;
        const QImage scaled = drawn(symbol, side, scale);
        QImage direct(side, side, QImage::Format_ARGB32_Premultiplied);
        direct.fill(Qt::transparent);
        {
            QPainter p(&direct);
            // The same scaled rectangle is computed by hand: for scale 1.05, 16.8 pixels wide
            // starting at 3.6.
            const double inner = (side - 8) * scale;
            LumaroIcons::paint(
                p, QRectF(side / 2.0 - inner / 2, side / 2.0 - inner / 2, inner, inner), symbol, Qt::black);
        }
        int worst = 0;
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
                worst = std::max(worst, std::abs(qAlpha(scaled.pixel(x, y)) - qAlpha(direct.pixel(x, y))));
        QVERIFY2(worst <= 40, qPrintable(QString::number(worst)));
    }

    void accessibilityLabels()
    {
        QCOMPARE(LumaroIcons::accessibilityLabel(QStringLiteral("play.fill"), LumaroLanguage::english),
            QStringLiteral("Play"));
        QCOMPARE(LumaroIcons::accessibilityLabel(QStringLiteral("xmark.octagon.fill"), LumaroLanguage::japanese),
            QStringLiteral("エラー"));
        // An unknown symbol yields an empty label.
        QCOMPARE(LumaroIcons::accessibilityLabel(QStringLiteral("no.such.symbol"), LumaroLanguage::english), QString());
        // Every name but the three message kinds is an interface text with its translations.
        const QStringList kinds { QStringLiteral("Success"), QStringLiteral("Warning"), QStringLiteral("Error") };
        for (const QString& symbol : LumaroIcons::knownSymbols()) {
            const QString key = LumaroIcons::accessibilityLabelKey(symbol);
            // Symbols without a key, and the three message kinds, are skipped. Every other
            // symbol's Chinese and Japanese labels must differ from the key, meaning a translation
            // was found.
            if (key.isEmpty() || kinds.contains(key))
                continue;
            QVERIFY2(
                LumaroIcons::accessibilityLabel(symbol, LumaroLanguage::chineseSimplified) != key, qPrintable(key));
            QVERIFY2(LumaroIcons::accessibilityLabel(symbol, LumaroLanguage::japanese) != key, qPrintable(key));
        }
    }

    void missingThemeDrawsNothing()
    {
        // The theme root now points at a nonexistent folder, so theme symbols such as trash draw
        // nothing.
        LumaroIcons::setThemeRoot(QStringLiteral("/nonexistent/theme"));
        QCOMPARE(inkOf(QStringLiteral("trash"), Qt::black).pixels, 0);
        // Own drawings do not need the theme.
        QVERIFY(inkOf(QStringLiteral("waveform"), Qt::black).pixels > 0);
        // Points the theme root at /usr/share/icons/Adwaita afterwards.
        LumaroIcons::setThemeRoot(QStringLiteral("/usr/share/icons/Adwaita"));
    }
};

QTEST_MAIN(TestKitIcons)
#include "tst_kiticons.moc"
