#include "ui/kit/Icons.h"

#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QTest>

using namespace lumaro;

namespace {

// Pixels drawn, and whether every drawn pixel has the requested hue.
struct Ink {
    int pixels = 0;
    bool allInColour = true;
};

Ink inkOf(const QString& symbol, const QColor& colour)
{
    QImage image(48, 48, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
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
        for (const QString& symbol : LumaroIcons::knownSymbols())
            QTest::newRow(qPrintable(symbol)) << symbol;
    }
    void everySymbolDraws()
    {
        QFETCH(QString, symbol);
        if (!LumaroIcons::hasOwnDrawing(symbol)) {
            const QString path = LumaroIcons::svgPath(symbol);
            if (path.isEmpty())
                QSKIP("Adwaita icon theme not installed");
            QVERIFY(QFileInfo(path).fileName().endsWith(QLatin1String("-symbolic.svg")));
        }
        // Recoloured: drawn, and only in the colour asked for.
        const Ink ink = inkOf(symbol, QColor(163, 115, 245));
        QVERIFY2(ink.pixels > 30, qPrintable(QString::number(ink.pixels)));
        QVERIFY(ink.allInColour);
    }

    void table()
    {
        QCOMPARE(LumaroIcons::adwaitaName(QStringLiteral("xmark")), QStringLiteral("window-close"));
        QCOMPARE(LumaroIcons::adwaitaName(QStringLiteral("play.fill")), QStringLiteral("media-playback-start"));
        QVERIFY(LumaroIcons::hasOwnDrawing(QStringLiteral("sparkles")));
        QVERIFY(LumaroIcons::adwaitaName(QStringLiteral("sparkles")).isEmpty());
        QVERIFY(!LumaroIcons::isKnownSymbol(QStringLiteral("no.such.symbol")));
        QCOMPARE(inkOf(QStringLiteral("no.such.symbol"), Qt::black).pixels, 0);
        const QStringList symbols = LumaroIcons::knownSymbols();
        QCOMPARE(QSet<QString>(symbols.begin(), symbols.end()).size(), symbols.size());
    }

    void pixmapAndIcon()
    {
        const QPixmap pm = LumaroIcons::pixmap(QStringLiteral("checkmark.circle.fill"), QSize(20, 20), Qt::red, 2.0);
        QCOMPARE(pm.size(), QSize(40, 40));
        QCOMPARE(pm.devicePixelRatio(), 2.0);
        const QIcon icon = LumaroIcons::icon(QStringLiteral("tag"), Qt::blue);
        QVERIFY(!icon.isNull());
        QVERIFY(!icon.pixmap(16, 16).isNull());
    }

    void missingThemeDrawsNothing()
    {
        LumaroIcons::setThemeRoot(QStringLiteral("/nonexistent/theme"));
        QCOMPARE(inkOf(QStringLiteral("xmark"), Qt::black).pixels, 0);
        // Own drawings do not need the theme.
        QVERIFY(inkOf(QStringLiteral("waveform"), Qt::black).pixels > 0);
        LumaroIcons::setThemeRoot(QStringLiteral("/usr/share/icons/Adwaita"));
    }
};

QTEST_MAIN(TestKitIcons)
#include "tst_kiticons.moc"
