/*
 * Qt Test cases for LumaroSidebarRow and the pure helpers in LumaroSidebarRowStyle. Rendering
 * tests draw a row into an image to check that each title's ink is level with its icon, and they
 * grab a real window to check that the focus ring contrasts with what surrounds it. look() and
 * layout() are checked against exact colours and rectangles, and the interaction tests drive
 * presses, releases and hover events to check the action, the pressed dimming and a row without an
 * action.
 */
#include "ui/kit/SidebarRow.h"

#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace lumaro;

class TestKitSidebarRow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A title sits level with its icon in every language: the middle of its ink is the icon's
    // middle, within a pixel (Chinese and Japanese titles from the taller fallback font too).
    void titlesSitLevelWithTheirIcons_data()
    {
        QTest::addColumn<QString>("title");
        QTest::newRow("en") << QStringLiteral("Home");
        QTest::newRow("zh") << QStringLiteral("主页");
        QTest::newRow("ja") << QStringLiteral("ホーム");
    }
    void titlesSitLevelWithTheirIcons()
    {
        QFETCH(QString, title);
        // The row is rendered without being shown, so only the title's glyphs and the icon decide
        // the ink.
        LumaroSidebarRow row(title, QStringLiteral("house"), std::nullopt, false, [] {});
        row.resize(224, 40);
        QImage image(row.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        row.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        // The title width passed here is 100, but only the title's left edge and the symbol's
        // centre are used below.
        const auto layout = LumaroSidebarRowStyle::layout(row.size(), 100, std::nullopt);
        int top = image.height();
        int bottom = -1;
        // Only a 40-pixel strip from the title's left edge is scanned, so the icon's ink is kept
        // out; the alpha cut of 60 ignores faint antialiased edges.
        for (int y = 0; y < image.height(); ++y)
            for (int x = int(layout.title.left()); x < int(layout.title.left()) + 40 && x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) > 60) {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        QVERIFY(bottom >= top);
        // bottom is inclusive, so its row counts: ink spanning rows 10 to 19 has its middle at (10
        // + 19 + 1) / 2 = 15.
        const double ink = (top + bottom + 1) / 2.0;
        QVERIFY2(std::abs(ink - layout.symbol.center().y()) <= 1.0,
            qPrintable(QStringLiteral("ink %1-%2, icon centre %3").arg(top).arg(bottom).arg(layout.symbol.center().y())));
    }

    void focusRingStandsOut_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("selected");
        // Four rows in all: light and dark, each with the row unselected and selected.
        for (bool dark : { false, true })
            for (bool selected : { false, true })
                QTest::addRow("%s%s", dark ? "dark" : "light", selected ? ", selected" : "") << dark << selected;
    }
    void focusRingStandsOut()
    {
        QFETCH(bool, dark);
        QFETCH(bool, selected);
        const ColorScheme scheme = dark ? ColorScheme::dark : ColorScheme::light;
        QWidget window;
        window.setPalette(LumaroStyle::palette(scheme));
        QPalette sidebar = window.palette();
        sidebar.setColor(QPalette::Window, LumaroStyle::sidebar(scheme));
        // The window background is set to the sidebar colour, so the ring is judged against the
        // surface it really sits on.
        window.setPalette(sidebar);
        window.setAutoFillBackground(true);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(20, 20, 20, 20);
        auto* first = new LumaroSidebarRow("Home", "house", std::nullopt, false, [] {});
        auto* row = new LumaroSidebarRow("Tags", "tag", QString("3"), selected, [] {});
        layout->addWidget(first);
        layout->addWidget(row);
        window.resize(260, 140);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The window must be active for Tab to move keyboard focus, and keyboard focus is what
        // shows the ring.
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        first->setFocus(Qt::MouseFocusReason);
        QTest::keyClick(first, Qt::Key_Tab);
        QVERIFY(row->hasFocus());
        const QImage image = window.grab().toImage();
        const QPoint top = row->mapTo(&window, QPoint(row->width() / 2, 0));
        // The ring is sampled one pixel inside the row's top edge, and contrast is checked against
        // the pixel two above the edge and the pixel three inside it.
        const QColor ring = image.pixelColor(top + QPoint(0, 1));
        // A ratio of at least 3 matches the WCAG minimum for non-text contrast.
        QVERIFY(LumaroStyle::contrastRatio(ring, image.pixelColor(top + QPoint(0, -2))) >= 3.0);
        QVERIFY(LumaroStyle::contrastRatio(ring, image.pixelColor(top + QPoint(0, 3))) >= 3.0);
    }

    void look_data()
    {
        QTest::addColumn<bool>("selected");
        QTest::addColumn<bool>("hovered");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QColor>("background");
        const auto light = ColorScheme::light;
        const auto dark = ColorScheme::dark;
        QTest::newRow("selected dark") << true << false << true
                                       << LumaroStyle::withOpacity(LumaroStyle::selectedRow(dark), 0.9);
        QTest::newRow("selected hovered dark")
            << true << true << true << LumaroStyle::withOpacity(LumaroStyle::selectedRow(dark), 0.9);
        // A selected light row uses the search surface colour instead of the selected-row colour.
        QTest::newRow("selected light") << true << true << false << LumaroStyle::searchSurface(light);
        QTest::newRow("hovered dark") << false << true << true << QColor::fromRgbF(1, 1, 1, 0.08f);
        QTest::newRow("hovered light") << false << true << false << QColor::fromRgbF(0, 0, 0, 0.035f);
        // An idle row is fully transparent, so the sidebar shows through.
        QTest::newRow("idle") << false << false << false << QColor(Qt::transparent);
    }
    void look()
    {
        QFETCH(bool, selected);
        QFETCH(bool, hovered);
        QFETCH(bool, dark);
        QFETCH(QColor, background);
        const auto scheme = dark ? ColorScheme::dark : ColorScheme::light;
        const auto look = LumaroSidebarRowStyle::look(selected, hovered, scheme);
        QCOMPARE(look.background, background);
        QCOMPARE(look.foreground, selected ? LumaroStyle::accent() : LumaroStyle::primaryText(scheme));
        QCOMPARE(look.trailing, LumaroStyle::secondaryText(scheme));
    }

    void layout()
    {
        const auto withCount = LumaroSidebarRowStyle::layout(QSizeF(240, 40), 60, 12);
        // The icon starts at the 16 inset and is 24 wide, and the title starts 4 after it, at 44;
        // the count of 12 ends 16 before the right edge, at 212.
        QCOMPARE(withCount.symbol, QRectF(16, 0, 24, 40));
        QCOMPARE(withCount.title, QRectF(44, 0, 60, 40));
        QCOMPARE(withCount.trailing, QRectF(212, 0, 12, 40));
        // A long title stops before the spacer and the count.
        const auto squeezed = LumaroSidebarRowStyle::layout(QSizeF(240, 40), 500, 12);
        // With a count the title must stop at 224 - 12 - 4 - 8 - 4 = 196; here 224 is the width
        // less the 16 right inset.
        QCOMPARE(squeezed.title.right(), 224.0 - 12 - 4 - 8 - 4);
        const auto plain = LumaroSidebarRowStyle::layout(QSizeF(240, 40), 500, std::nullopt);
        QVERIFY(plain.trailing.isNull());
        QCOMPARE(plain.title.right(), 224.0 - 8 - 4);
        // When the row is too narrow the title width is clamped at 0 instead of going negative.
        QCOMPARE(LumaroSidebarRowStyle::layout(QSizeF(10, 40), 50, 30).title.width(), 0.0);
        // The ideal width adds the two 16 insets, the icon, gaps, the title, the spacer and the
        // count: 148 for a title of 60 and a count of 12.
        QCOMPARE(LumaroSidebarRowStyle::idealWidth(60, 12), 32 + 24 + 4 + 60 + 4 + 8 + 4 + 12.0);
    }

    void clickRunsActionAndDims()
    {
        int runs = 0;
        LumaroSidebarRow row("Home", "house", std::nullopt, false, [&] { ++runs; });
        row.resize(240, 40);
        row.show();
        QVERIFY(QTest::qWaitForWindowExposed(&row));
        QCOMPARE(row.toolTip(), QString("Home"));
        QTest::mousePress(&row, Qt::LeftButton, {}, QPoint(50, 20));
        QVERIFY(row.isPressed());
        // While pressed the row eases down to 0.72 opacity, and QTRY_COMPARE waits for the
        // animation to reach it.
        QTRY_COMPARE(row.currentOpacity(), 0.72);
        QTest::mouseRelease(&row, Qt::LeftButton, {}, QPoint(50, 20));
        // The action runs once on a release inside the row.
        QCOMPARE(runs, 1);
        QTRY_COMPARE(row.currentOpacity(), 1.0);
        // Released outside: no action.
        QTest::mousePress(&row, Qt::LeftButton, {}, QPoint(50, 20));
        // Moving to y = 90 leaves the 40-high row, so the later release there must not run the
        // action.
        QTest::mouseMove(&row, QPoint(50, 90));
        QTest::mouseRelease(&row, Qt::LeftButton, {}, QPoint(50, 90));
        QCOMPARE(runs, 1);
    }

    void rowWithoutActionOnlyHovers()
    {
        // No action is given, so the row is expected not to be clickable.
        LumaroSidebarRow row("Tags", "tag", QString("3"), false);
        QSignalSpy clicked(&row, &LumaroSidebarRow::clicked);
        row.resize(240, 40);
        row.show();
        QVERIFY(QTest::qWaitForWindowExposed(&row));
        QVERIFY(!row.isClickable());
        // The enter and leave events are sent directly, so hover can be checked without a real
        // pointer.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(&row, &enter);
        QVERIFY(row.isHovered());
        QTest::mouseClick(&row, Qt::LeftButton, {}, QPoint(50, 20));
        // A click on a row without an action neither presses it, dims it nor emits clicked.
        QVERIFY(!row.isPressed());
        QCOMPARE(row.currentOpacity(), 1.0);
        QCOMPARE(clicked.size(), 0);
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&row, &leave);
        QVERIFY(!row.isHovered());
    }
};

QTEST_MAIN(TestKitSidebarRow)
#include "tst_kitSidebarRow.moc"
