/*
 * Checks the glass kit's helpers and a few widgets built on them: shadow specs for each shadow
 * kind and colour scheme, the surface look chosen from options, shadow painting and its margins,
 * shape paths, panel padding, scrim stops and overlays, tag chip sizing and the navigation slide
 * motion. Most cases call a free function and compare its result with fixed numbers. The widget
 * cases show a window and wait until it is exposed before reading geometry, because layouts only
 * settle then. The slots share no state besides the application object.
 */
#include "ui/kit/GlassSurface.h"
#include "ui/kit/NavigationMotion.h"
#include "ui/kit/Scrim.h"
#include "ui/kit/TagChip.h"

#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace lumaro;

namespace {
int pct(double v) { return int(std::lround(v * 1000)); }
} // namespace

class TestGlassSurface : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // One row per shadow kind and scheme. Radius and y offset depend only on the kind, while the
    // dark scheme uses a much stronger alpha than the light one, e.g. panel 220 against 55
    // thousandths. The "none" row expects zero for every value.
    void shadowTable_data()
    {
        QTest::addColumn<int>("shadow");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<double>("radius");
        QTest::addColumn<double>("y");
        QTest::addColumn<int>("opacity"); // thousandths
        QTest::newRow("panel dark") << int(LumaroGlassShadow::panel) << true << 18.0 << 5.0 << 220;
        QTest::newRow("panel light") << int(LumaroGlassShadow::panel) << false << 18.0 << 5.0 << 55;
        QTest::newRow("bar dark") << int(LumaroGlassShadow::bar) << true << 12.0 << 3.0 << 200;
        QTest::newRow("bar light") << int(LumaroGlassShadow::bar) << false << 12.0 << 3.0 << 60;
        QTest::newRow("control dark") << int(LumaroGlassShadow::control) << true << 8.0 << 2.0 << 180;
        QTest::newRow("control light") << int(LumaroGlassShadow::control) << false << 8.0 << 2.0 << 50;
        QTest::newRow("none") << int(LumaroGlassShadow::none) << true << 0.0 << 0.0 << 0;
    }
    void shadowTable()
    {
        QFETCH(int, shadow);
        QFETCH(bool, dark);
        QFETCH(double, radius);
        QFETCH(double, y);
        QFETCH(int, opacity);
        // The data table stores the kind as a plain int, so it is cast back to the enum here.
        const GlassShadowSpec spec = glassShadowSpec(LumaroGlassShadow(shadow), dark ? ColorScheme::dark : ColorScheme::light);
        QCOMPARE(spec.radius, radius);
        QCOMPARE(spec.yOffset, y);
        QCOMPARE(pct(spec.color.alphaF()), opacity);
        // A fully transparent colour carries no meaningful hue, so the black check runs only for
        // rows that expect some opacity.
        if (opacity > 0)
            QCOMPARE(spec.color.rgb(), QColor(Qt::black).rgb());
    }

    void fallbackLook()
    {
        GlassSurfaceOptions options;
        options.lightTint = QColor(255, 0, 0, 40);
        options.lightEdgeStroke = QColor(0, 0, 255, 90);
        // The dark scheme ignores the light tint and edge colour.
        const GlassSurfaceLook dark = glassSurfaceLook(ColorScheme::dark, options);
        // Dark falls back to a 10% black tint and an 18% white edge, whatever light colours were
        // set in the options.
        QCOMPARE(dark.tint, QColor::fromRgbF(0, 0, 0, 0.1f));
        QVERIFY(dark.edgeStroke);
        QCOMPARE(*dark.edgeStroke, QColor::fromRgbF(1, 1, 1, 0.18f));
        const GlassSurfaceLook light = glassSurfaceLook(ColorScheme::light, options);
        QCOMPARE(light.tint, QColor(255, 0, 0, 40));
        QCOMPARE(*light.edgeStroke, QColor(0, 0, 255, 90));
        // Default options in the light scheme give a 12% white tint and a 58% white edge.
        const GlassSurfaceLook plain = glassSurfaceLook(ColorScheme::light, {});
        QCOMPARE(plain.tint, QColor::fromRgbF(1, 1, 1, 0.12f));
        QCOMPARE(*plain.edgeStroke, QColor::fromRgbF(1, 1, 1, 0.58f));

        // No stroke at all when it is switched off, whatever colour was given.
        options.showsEdgeStroke = false;
        // The edge stroke is optional, and showsEdgeStroke set to false leaves it empty even
        // though a light edge colour was given above.
        QVERIFY(!glassSurfaceLook(ColorScheme::light, options).edgeStroke);

        // Interactive glass looks the same as still glass here.
        GlassSurfaceOptions still;
        GlassSurfaceOptions interactive;
        interactive.interactive = true;
        const auto a = glassSurfaceLook(ColorScheme::dark, still);
        const auto b = glassSurfaceLook(ColorScheme::dark, interactive);
        // Only material, tint and shadow radius are compared between still and interactive glass.
        QCOMPARE(a.material, b.material);
        QCOMPARE(a.tint, b.tint);
        QCOMPARE(a.shadow.radius, b.shadow.radius);
    }

    void shadowIsDrawnAndCached()
    {
        // Premultiplied ARGB starting fully transparent, so every pixel's alpha afterwards comes
        // from the shadow alone.
        QImage image(120, 120, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        // Radius 12, y offset 3, black at alpha 200.
        GlassShadowSpec spec{12, 3, QColor(0, 0, 0, 200)};
        paintCachedShadow(painter, QRectF(30, 30, 60, 40), GlassShape::capsule(), spec);
        painter.end();
        // Solid under the shape, soft beyond it, nothing far away.
        QVERIFY(qAlpha(image.pixel(60, 55)) > 150);
        // The shape's bottom is at 30 + 40 = 70. The 3-pixel offset moves the shadow's bottom to
        // 73, and 4 more pixels out, at y 77, the blur should leave only partial alpha.
        const int edge = qAlpha(image.pixel(60, 30 + 40 + 3 + 4));
        QVERIFY(edge > 0 && edge < 150);
        // A pixel far from the shape must stay untouched.
        QCOMPARE(qAlpha(image.pixel(2, 2)), 0);
        // A "none" shadow needs no extra room around the surface.
        QCOMPARE(shadowMargins(glassShadowSpec(LumaroGlassShadow::none, ColorScheme::dark)), QMargins());
        const QMargins m = shadowMargins(spec);
        // A positive y offset moves the shadow down, so the margin below must be larger than the
        // one above.
        QVERIFY(m.bottom() > m.top());
    }

    void longShadowsMatchShortOnes()
    {
        // A long shape's shadow is the short shape's shadow with its middle stretched.
        const GlassShadowSpec spec{12, 3, QColor(0, 0, 0, 255)};
        const GlassShape shape = GlassShape::rounded(12);
        auto render = [&](double width) {
            QImage image(400, 140, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter painter(&image);
            paintCachedShadow(painter, QRectF(40, 40, width, 60), shape, spec);
            return image;
        };
        // That gives 31 pixels. The narrow shape is 2 × 31 + 1 = 63 wide, leaving exactly one
        // middle column between its two corner regions.
        const double corner = 12 + 18 + 1; // radius + three standard deviations + 1
        const QImage narrow = render(2 * corner + 1);
        const QImage wide = render(300);
        // Every third row keeps the loop short and still crosses the whole shadow from top to
        // bottom.
        for (int y = 0; y < 140; y += 3) {
            // Columns 0–70, up to the end of the left corner region, must match between the two
            // images within 2 alpha levels.
            for (int x = 0; x < 40 + int(corner); ++x)
                QVERIFY(std::abs(qAlpha(narrow.pixel(x, y)) - qAlpha(wide.pixel(x, y))) <= 2);
            // Column 71 is the narrow shape's single middle column. The wide shape's middle, at x
            // 40 + 300 / 2 = 190, must carry the same alpha.
            const int middle = qAlpha(narrow.pixel(40 + int(corner), y));
            QVERIFY(std::abs(qAlpha(wide.pixel(190, y)) - middle) <= 2);
            // The right end mirrors the left.
            QVERIFY(std::abs(qAlpha(wide.pixel(40 + 5, y)) - qAlpha(wide.pixel(40 + 300 - 6, y))) <= 3);
        }
    }

    void shapes()
    {
        const QRectF r(0, 0, 100, 30);
        QCOMPARE(glassShapePath(r, GlassShape::capsule()).boundingRect(), r);
        // A circle uses the shorter side, 30, as its diameter and is centred along the longer one:
        // (100 − 30) / 2 = 35.
        QCOMPARE(glassShapePath(r, GlassShape::circle()).boundingRect(), QRectF(35, 0, 30, 30));
        // A corner radius of 8 cuts away the point half a pixel inside the top-left corner, and
        // with radius 0 that point lies inside the path.
        QVERIFY(!glassShapePath(r, GlassShape::rounded(8)).contains(QPointF(0.5, 0.5)));
        QVERIFY(glassShapePath(r, GlassShape::rounded(0)).contains(QPointF(0.5, 0.5)));
    }

    void panelPadsItsContent()
    {
        auto* label = new QLabel(QStringLiteral("Panel"));
        // Built with 16 and false. The test expects the label to sit 18 pixels from the surface
        // edge on the left, top and right.
        LumaroGlassPanel panel(16, false, label);
        panel.resize(400, 200);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        const QRectF surface = panel.surfaceRect();
        QCOMPARE(label->geometry().left() - surface.left(), 18.0);
        QCOMPARE(label->geometry().top() - surface.top(), 18.0);
        // QRect::right() is left + width − 1, so 1 is added to get the label's outer edge before
        // measuring the gap.
        QCOMPARE(surface.right() - (label->geometry().right() + 1), 18.0);
        QCOMPARE(panel.options().shadow, LumaroGlassShadow::panel);
        QVERIFY(panel.options().showsEdgeStroke);
        // The music player bar background defaults to the bar shadow, not the panel one.
        QCOMPARE(LumaroMusicPlayerBarBackground().options().shadow, LumaroGlassShadow::bar);
    }

    void scrimStops()
    {
        // The top mask stays opaque for the first 22%, eases to 0.56 at 62% and reaches 0 at the
        // far end. The bottom mask mirrors it at 1 − position (0.38 = 1 − 0.62, 0.78 = 1 − 0.22).
        const QList<ScrimStop> top{{0, 1}, {0.22, 1}, {0.62, 0.56}, {1, 0}};
        QCOMPARE(scrimMaskStops(ScrimEdge::top), top);
        const QList<ScrimStop> bottom{{0, 0}, {0.38, 0.56}, {0.78, 1}, {1, 1}};
        QCOMPARE(scrimMaskStops(ScrimEdge::bottom), bottom);
        const QList<ScrimStop> flat{{0, 1}, {1, 1}};
        // Leading edges get a flat mask that is opaque all the way.
        QCOMPARE(scrimMaskStops(ScrimEdge::leading), flat);
        QCOMPARE(scrimFillColor(ColorScheme::light), QColor(Qt::white));
        // The dark fill is only required to be dark, with lightness below 80.
        QVERIFY(scrimFillColor(ColorScheme::dark).lightness() < 80);
    }

    void scrimOverlayHeights()
    {
        QWidget content;
        content.resize(300, 200);
        content.show();
        QVERIFY(QTest::qWaitForWindowExposed(&content));
        // A top height of 0 creates no top scrim. A bottom height of 24 gives a full-width strip
        // starting at y 200 − 24 = 176.
        auto* overlay = lumaroForegroundScrim(&content, 0, 24);
        QVERIFY(!overlay->topScrim());
        QVERIFY(overlay->bottomScrim());
        QCOMPARE(overlay->bottomScrim()->geometry(), QRect(0, 176, 300, 24));
        QCOMPARE(overlay->bottomScrim()->edge(), ScrimEdge::bottom);
        // Asking again reuses the overlay.
        QCOMPARE(lumaroForegroundScrim(&content, -4, -1), overlay);
        QVERIFY(!overlay->topScrim());
        QVERIFY(!overlay->bottomScrim());
        // The returned pointer is ignored here because the overlay is already held.
        lumaroForegroundScrim(&content, 30, 0);
        QCOMPARE(overlay->topScrim()->geometry(), QRect(0, 0, 300, 30));
        // Resizing the content resizes the scrims with it: width 300 becomes 200 and the height
        // stays 30.
        content.resize(200, 100);
        QCOMPARE(overlay->topScrim()->geometry(), QRect(0, 0, 200, 30));
    }

    void buttonUnderAScrimStaysClickable()
    {
        QWidget window;
        window.resize(200, 120);
        auto* layout = new QVBoxLayout(&window);
        auto* button = new QPushButton(QStringLiteral("Under"));
        layout->addWidget(button);
        // Scrims of 120 at the top and the bottom cover the whole 120-high window. childAt and a
        // real click must still reach the button, so the scrims must not take mouse input.
        lumaroForegroundScrim(&window, 120, 120);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QSignalSpy clicked(button, &QPushButton::clicked);
        const QPoint at = button->mapTo(&window, button->rect().center());
        QCOMPARE(window.childAt(at), button);
        // The click goes through the window handle, so it is routed the way a real pointer click
        // would be rather than delivered to the button directly.
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, at);
        QCOMPARE(clicked.count(), 1);
    }

    void tagChip()
    {
        TagChip chip(QStringLiteral("Japanese"), Qt::white, Qt::black);
        const QSize size = chip.sizeHint();
        QCOMPARE(size, TagChip::chipSize(QStringLiteral("Japanese")));
        // The expected height is the chip font's line height rounded up, plus 6.
        QCOMPARE(size.height(), int(std::ceil(QFontMetricsF(TagChip::chipFont()).height())) + 6);
        QCOMPARE(TagChip::chipFont().pixelSize(), 10);
        QCOMPARE(TagChip::chipFont().weight(), QFont::Medium);
        // A long or multi-line title stays on one line.
        TagChip longChip(QStringLiteral("first line\nsecond line"), Qt::white, Qt::black);
        QCOMPARE(longChip.sizeHint().height(), size.height());
        // The chip's minimum width is smaller than its natural width, so a long title can be
        // squeezed narrower than its text.
        QVERIFY(longChip.minimumSizeHint().width() < longChip.sizeHint().width());
    }

    void navigationSpring()
    {
        const SpringParameters spring = lumaroNavigationSlideSpring();
        QCOMPARE(spring.stiffness, 320.0);
        QCOMPARE(spring.damping, 34.0);
        QCOMPARE(springValue(spring, 0), 0.0);
        // The spring is already past 0.1 at time 0.05 and within 1e-6 of 1 at time 2.0.
        QVERIFY(springValue(spring, 0.05) > 0.1);
        QVERIFY(std::abs(springValue(spring, 2.0) - 1.0) < 1e-6);
        const int ms = lumaroNavigationSlideDurationMs();
        QVERIFY(ms > 200 && ms < 1000);
        const QEasingCurve curve = lumaroNavigationSlideCurve();
        QCOMPARE(curve.valueForProgress(1.0), 1.0);
        // More than 90% of the slide is done by the halfway point of the curve.
        QVERIFY(curve.valueForProgress(0.5) > 0.9);

        // With the flag set, the offset runs from the full width (400) at progress 0 down to 0 at
        // progress 1. With the flag clear, it runs the other way.
        QCOMPARE(projectDetailOffsetX(400, 0, true), 400.0);
        QCOMPARE(projectDetailOffsetX(400, 1, true), 0.0);
        QCOMPARE(projectDetailOffsetX(400, 0, false), 0.0);
        QCOMPARE(projectDetailOffsetX(400, 1, false), 400.0);
        // Right-to-left layout negates the offset.
        QCOMPARE(projectDetailOffsetX(400, 0, true, Qt::RightToLeft), -400.0);
    }
};

QTEST_MAIN(TestGlassSurface)
#include "tst_glasssurface.moc"
