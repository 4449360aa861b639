#include "ui/kit/Scrim.h"
#include "ui/kit/ScrollHelpers.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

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
};

QTEST_MAIN(TestScrollHelpers)
#include "tst_scrollhelpers.moc"
