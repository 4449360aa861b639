#include "ui/kit/Scrim.h"
#include "ui/kit/ScrollHelpers.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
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
};

QTEST_MAIN(TestScrollHelpers)
#include "tst_scrollhelpers.moc"
