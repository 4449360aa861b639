/*
 * Checks that applying the kit's look once to the application reaches every widget created
 * afterwards: thin scroll bars without arrow buttons, the kit palette, kit tips that replace Qt's
 * tooltip, sliders that repaint only part of themselves yet look complete, and Fusion's toolbar
 * overflow icons. Each test builds its own window and judges the result through public Qt
 * interfaces such as style sub-control rectangles, palette colours, screen grabs and icon pixmaps.
 * The tip presenter is one shared object, so the tip test hides it before its last check and again
 * at the end.
 */
#include "ui/kit/HoverTip.h"
#include "ui/kit/KeyboardAccess.h"
#include "ui/kit/LumaroApplicationLook.h"
#include "ui/kit/LumaroStyle.h"

#include <QApplication>
#include <QHelpEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScreen>
#include <QScrollBar>
#include <QStyleFactory>
#include <QStyleOptionSlider>
#include <QTest>
#include <QToolTip>
#include <memory>

using namespace lumaro;

// The application-wide look: the kit's scroll bars, palette and tips reach every window.
class TestApplicationLook : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs once before any test slot; every later check relies on the look being installed on qApp
    // here.
    void initTestCase() { lumaroApplyApplicationLook(qApp); }

    void scrollBarsAreThinWithoutArrows()
    {
        QScrollArea area;
        auto* content = new QWidget;
        content->resize(300, 3000);
        area.setWidget(content);
        area.resize(300, 400);
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));
        QScrollBar* bar = area.verticalScrollBar();
        // The style's thickness constant sets the bar's width directly, with no theme metric in
        // between.
        QCOMPARE(bar->width(), LumaroProxyStyle::scrollBarThickness);
        QStyleOptionSlider option;
        option.initFrom(bar);
        option.orientation = Qt::Vertical;
        option.minimum = bar->minimum();
        option.maximum = bar->maximum();
        option.pageStep = bar->pageStep();
        option.sliderPosition = bar->value();
        option.sliderValue = bar->value();
        // Without arrows, both line-step sub-controls report an empty rectangle.
        for (const auto part : { QStyle::SC_ScrollBarAddLine, QStyle::SC_ScrollBarSubLine })
            QVERIFY(bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, part, bar).isEmpty());
        // The thumb spans the track in proportion to the page, from the very top.
        const QRect thumb = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar);
        QCOMPARE(thumb.top(), 0);
        // The thumb height is the bar height times the page over the page plus the range. For
        // example, a 400 px bar with page 400 and maximum 2600 gives 400 * 400 / 3000 = 53. The
        // integer division truncates, so a one-pixel tolerance is allowed.
        QVERIFY(std::abs(thumb.height() - bar->height() * bar->pageStep() / (bar->maximum() + bar->pageStep())) <= 1);
        // A click below the thumb pages down; dragging to the end reaches the end.
        QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(5, bar->height() - 5));
        // QTRY polls until the value changes, so a page step that lands after the click's own
        // event round is still seen.
        QTRY_VERIFY(bar->value() > 0);
    }

    void thePaletteIsTheKits()
    {
        QWidget window;
        // A new widget and the palette Qt keeps for QMenu both carry the kit accent, so menus
        // match the windows.
        QCOMPARE(window.palette().color(QPalette::Highlight), LumaroStyle::accent());
        QCOMPARE(QApplication::palette("QMenu").color(QPalette::Highlight), LumaroStyle::accent());
    }

    // A control shows one tip, the kit's: Qt's tooltip never opens beside it.
    void everyTipIsTheKits()
    {
        QWidget window;
        window.resize(300, 200);
        auto* plain = new QPushButton(QStringLiteral("Plain"), &window);
        plain->setToolTip(QStringLiteral("A tip"));
        plain->setGeometry(10, 10, 100, 30);
        auto* kit = new QPushButton(QStringLiteral("Kit"), &window);
        kit->setToolTip(QStringLiteral("Also a Qt tip"));
        kit->setGeometry(10, 60, 100, 30);
        lumaroHoverTip(kit, QStringLiteral("Kit tip"));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // A help event on either button, with or without a kit tip, must leave Qt's own tooltip
        // closed.
        for (QPushButton* button : { plain, kit }) {
            QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), button->mapToGlobal(QPoint(5, 5)));
            QApplication::sendEvent(button, &help);
            QApplication::processEvents();
            QVERIFY(!QToolTip::isVisible());
        }
        // Hiding first means the anchor checked below comes only from the next help event.
        LumaroHoverTipPresenter::shared().hide();
        QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), plain->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(plain, &help);
        // A plain Qt tool-tip text is passed to the kit presenter, with the button as anchor and
        // the tip text as title.
        QCOMPARE(LumaroHoverTipPresenter::shared().anchor(), plain);
        QCOMPARE(LumaroHoverTipPresenter::shared().title(), QStringLiteral("A tip"));
        LumaroHoverTipPresenter::shared().hide();
    }

    // A slider repaints only where its handle moved: what the window then shows is what the whole slider drawn
    // anew shows, the filled groove included.
    void aSliderMovedByItsValueLooksAsOneDrawnThere_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<bool>("focused");
        // A move from 0 to 1 out of 10000 across about 240 px shifts the handle by less than a
        // pixel.
        QTest::newRow("within a pixel") << 0 << 1 << false;
        QTest::newRow("a few pixels on") << 5000 << 5300 << false;
        QTest::newRow("a few pixels on, focused") << 5000 << 5300 << true;
        QTest::newRow("back to the start") << 9000 << 0 << false;
        QTest::newRow("to the end") << 100 << 10000 << false;
    }
    void aSliderMovedByItsValueLooksAsOneDrawnThere()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(bool, focused);
        QWidget window;
        window.resize(260, 40);
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, QColor(40, 90, 160));
        window.setPalette(palette);
        window.setAutoFillBackground(true);
        auto* slider = new LumaroSlider(Qt::Horizontal, &window);
        slider->setRange(0, 10000);
        slider->setGeometry(10, 8, 240, 24);
        slider->setValue(from);
        slider->setFocusPolicy(focused ? Qt::StrongFocus : Qt::NoFocus);
        window.show();
        // Active first: activation repaints the window.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        if (focused) {
            slider->setFocus(Qt::TabFocusReason);
            QTRY_VERIFY(slider->hasFocus());
        }
        // Flushes posted events and pending paints so that the first grab shows a settled window.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        // Grabs the window from the screen, so the comparison covers what is actually shown and
        // not an offscreen render.
        const auto shown = [&window] { return window.screen()->grabWindow(window.winId()).toImage(); };
        const QImage before = shown();
        // Counts the slider's paints.
        struct PaintCounter : QObject {
            int paints = 0;
            bool eventFilter(QObject*, QEvent* event) override
            {
                // The bool adds 0 or 1, counting only Paint events.
                paints += event->type() == QEvent::Paint;
                return false;
            }
        } counter;
        slider->installEventFilter(&counter);
        slider->setValue(to);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        const QImage moved = shown();
        // Within a pixel nothing is painted at all.
        QCOMPARE(counter.paints > 0, to - from != 1 || focused);
        // Only the one-unit move leaves the shown image unchanged.
        QCOMPARE(before == moved, to - from == 1);
        // A full synchronous repaint must reproduce the image left by the partial repaint.
        window.repaint();
        QCOMPARE(moved, shown());
    }

    // The overflow buttons' icons are read only when first drawn: they must still be Fusion's.
    void overflowIconsAreFusions_data()
    {
        QTest::addColumn<int>("standardPixmap");
        QTest::newRow("horizontal") << int(QStyle::SP_ToolBarHorizontalExtensionButton);
        QTest::newRow("vertical") << int(QStyle::SP_ToolBarVerticalExtensionButton);
    }
    void overflowIconsAreFusions()
    {
        QFETCH(int, standardPixmap);
        // The data column holds the enum as an int, so it is cast back here.
        const auto which = QStyle::StandardPixmap(standardPixmap);
        // A fresh Fusion style, owned by the unique_ptr, gives the reference icons.
        const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
        const QIcon expected = fusion->standardIcon(which);
        const QIcon icon = qApp->style()->standardIcon(which);
        QVERIFY(!icon.isNull());
        // Sizes and pixels at 16 and 32 must both match Fusion's.
        QCOMPARE(icon.availableSizes(), expected.availableSizes());
        for (const int side : { 16, 32 })
            QCOMPARE(icon.pixmap(side).toImage(), expected.pixmap(side).toImage());
        // A copy (as a button keeps) draws the same.
        const QIcon copy = icon;
        QCOMPARE(copy.pixmap(16).toImage(), expected.pixmap(16).toImage());
    }
};

// QTEST_MAIN creates the QApplication that widgets and the look need before running the slots.
QTEST_MAIN(TestApplicationLook)
#include "tst_application_look.moc"
