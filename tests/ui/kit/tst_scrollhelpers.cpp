#include "ui/kit/Scrim.h"
#include "ui/kit/ScrollHelpers.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>

using namespace lumaro;

namespace {

QScrollArea* makeScrollView(QWidget* parent)
{
    auto* view = new QScrollArea(parent);
    auto* content = new QLabel(QStringLiteral("Content"));
    content->setMinimumSize(200, 2000);
    view->setWidget(content);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    view->resize(240, 300);
    return view;
}

} // namespace

class TestScrollHelpers : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void bottomReserveShortensTheScrollBarOnly()
    {
        QWidget window;
        QScrollArea* view = makeScrollView(&window);
        window.resize(260, 320);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const int barHeight = view->verticalScrollBar()->height();
        const QRect viewport = view->viewport()->geometry();

        lumaroScrollIndicatorBottomReserve(view, 60);
        QCOMPARE(lumaroScrollIndicatorBottomReserveHeight(view), 60);
        QTRY_COMPARE(view->verticalScrollBar()->height(), barHeight - 60);
        QCOMPARE(view->viewport()->geometry(), viewport);

        // Asking again replaces the room rather than adding to it.
        lumaroScrollIndicatorBottomReserve(view, 20);
        QTRY_COMPARE(view->verticalScrollBar()->height(), barHeight - 20);
        lumaroScrollIndicatorBottomReserve(view, 0);
        QCOMPARE(lumaroScrollIndicatorBottomReserveHeight(view), 0);
        QTRY_COMPARE(view->verticalScrollBar()->height(), barHeight);
    }

    void edgeScrimsCoverTheViewportAndStayPut()
    {
        QWidget window;
        QScrollArea* view = makeScrollView(&window);
        window.resize(260, 320);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        auto* overlay = lumaroScrollEdgeScrims(view, 40, 24);
        QVERIFY(overlay->topScrim() && overlay->bottomScrim());
        const QRect viewport = view->viewport()->geometry();
        QCOMPARE(overlay->topScrim()->geometry(), QRect(viewport.topLeft(), QSize(viewport.width(), 40)));
        QCOMPARE(overlay->bottomScrim()->geometry().bottom(), viewport.bottom());
        QVERIFY(overlay->topScrim()->testAttribute(Qt::WA_TransparentForMouseEvents));

        // Scrolling moves the content, not the scrims.
        view->verticalScrollBar()->setValue(500);
        QCOMPARE(overlay->topScrim()->geometry().top(), viewport.top());
        QCOMPARE(lumaroScrollEdgeScrims(view, 0, 24), overlay);
        QVERIFY(!overlay->topScrim());
    }

    // What floats over a window hides an area by its drawn shape where that lies over the area:
    // a bar beside a column hides none of it, one that reaches in hides up to its top, a hidden
    // one nothing.
    void floatingOverlaysCoverByTheirShape_data()
    {
        QTest::addColumn<QRect>("drawn"); // in the window, 400 x 300; the area is x 200-399, y 0-299
        QTest::addColumn<bool>("shown");
        QTest::addColumn<int>("covered");
        QTest::newRow("beside the area, its shadow reaching in") << QRect(20, 240, 175, 40) << true << 0;
        QTest::newRow("reaching into it") << QRect(100, 240, 140, 40) << true << 60;
        QTest::newRow("over its middle") << QRect(250, 100, 50, 30) << true << 200;
        QTest::newRow("below the window") << QRect(200, 300, 100, 40) << true << 0;
        QTest::newRow("hidden") << QRect(100, 240, 140, 40) << false << 0;
    }
    void floatingOverlaysCoverByTheirShape()
    {
        QFETCH(QRect, drawn);
        QFETCH(bool, shown);
        QFETCH(int, covered);
        QWidget window;
        window.resize(400, 300);
        auto* area = new QWidget(&window);
        area->setGeometry(200, 0, 200, 300);
        // The overlay keeps room around its shape, as a shadow takes.
        auto* overlay = new QWidget(&window);
        overlay->setGeometry(drawn.adjusted(-10, -10, 10, 10));
        lumaroFloatOverContent(overlay, [overlay] { return overlay->rect().adjusted(10, 10, -10, -10); });
        overlay->setVisible(shown);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(lumaroFloatingCoverBottom(area), covered);
        // Nothing floats over the overlay itself.
        QCOMPARE(lumaroFloatingCoverBottom(overlay), 0);
    }

    // A click, a secondary click or the wheel on the room an overlay keeps around its shape (its
    // shadow) reaches what lies beneath, through another overlay's room too; on the shape it stays.
    void theRoomAroundAFloatingShapeLetsInputThrough_data()
    {
        QTest::addColumn<QPoint>("at"); // in the window; the button beneath is x 0-399, y 200-299
        QTest::addColumn<bool>("beneath");
        QTest::newRow("the bar's shadow") << QPoint(200, 215) << true;
        QTest::newRow("the bar") << QPoint(200, 240) << false;
        QTest::newRow("both shadows") << QPoint(30, 215) << true;
        QTest::newRow("the card, in the bar's shadow") << QPoint(30, 245) << false;
    }
    void theRoomAroundAFloatingShapeLetsInputThrough()
    {
        QFETCH(QPoint, at);
        QFETCH(bool, beneath);
        QWidget window;
        window.resize(400, 300);
        struct Beneath : QPushButton {
            int wheels = 0;
            int menus = 0;
            void wheelEvent(QWheelEvent* event) override { ++wheels, event->accept(); }
            void contextMenuEvent(QContextMenuEvent* event) override { ++menus, event->accept(); }
        };
        auto* button = new Beneath;
        button->setParent(&window);
        button->setGeometry(0, 200, 400, 100);
        int clicks = 0;
        connect(button, &QPushButton::clicked, button, [&] { ++clicks; });
        // A bar drawn at y 230-269 and a card at x 20-79, y 235-264, each with 20 px of room.
        const auto floating = [&](const QRect& drawn) {
            auto* overlay = new QWidget(&window);
            overlay->setGeometry(drawn.adjusted(-20, -20, 20, 20));
            lumaroFloatOverContent(overlay, [overlay] { return overlay->rect().adjusted(20, 20, -20, -20); });
        };
        floating(QRect(40, 230, 320, 40));
        floating(QRect(20, 235, 60, 30));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, at);
        QCOMPARE(clicks, beneath ? 1 : 0);
        QWidget* under = window.childAt(at);
        QWheelEvent wheel(under->mapFrom(&window, at), window.mapToGlobal(at), {}, { 0, -120 }, Qt::NoButton, {},
            Qt::NoScrollPhase, false);
        QApplication::sendEvent(under, &wheel);
        QCOMPARE(button->wheels, beneath ? 1 : 0);
        QContextMenuEvent menu(QContextMenuEvent::Mouse, under->mapFrom(&window, at), window.mapToGlobal(at));
        QApplication::sendEvent(under, &menu);
        QCOMPARE(button->menus, beneath ? 1 : 0);
    }
};

QTEST_MAIN(TestScrollHelpers)
#include "tst_scrollhelpers.moc"
