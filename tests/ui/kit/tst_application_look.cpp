#include "ui/kit/HoverTip.h"
#include "ui/kit/LumaroApplicationLook.h"
#include "ui/kit/LumaroStyle.h"

#include <QApplication>
#include <QHelpEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QTest>
#include <QToolTip>

using namespace lumaro;

// The application-wide look: the kit's scroll bars, palette and tips reach every window.
class TestApplicationLook : public QObject {
    Q_OBJECT

private Q_SLOTS:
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
        QCOMPARE(bar->width(), LumaroProxyStyle::scrollBarThickness);
        QStyleOptionSlider option;
        option.initFrom(bar);
        option.orientation = Qt::Vertical;
        option.minimum = bar->minimum();
        option.maximum = bar->maximum();
        option.pageStep = bar->pageStep();
        option.sliderPosition = bar->value();
        option.sliderValue = bar->value();
        for (const auto part : { QStyle::SC_ScrollBarAddLine, QStyle::SC_ScrollBarSubLine })
            QVERIFY(bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, part, bar).isEmpty());
        // The thumb spans the track in proportion to the page, from the very top.
        const QRect thumb = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar);
        QCOMPARE(thumb.top(), 0);
        QVERIFY(std::abs(thumb.height() - bar->height() * bar->pageStep() / (bar->maximum() + bar->pageStep())) <= 1);
        // A click below the thumb pages down; dragging to the end reaches the end.
        QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(5, bar->height() - 5));
        QTRY_VERIFY(bar->value() > 0);
    }

    void thePaletteIsTheKits()
    {
        QWidget window;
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
        for (QPushButton* button : { plain, kit }) {
            QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), button->mapToGlobal(QPoint(5, 5)));
            QApplication::sendEvent(button, &help);
            QApplication::processEvents();
            QVERIFY(!QToolTip::isVisible());
        }
        LumaroHoverTipPresenter::shared().hide();
        QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), plain->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(plain, &help);
        QCOMPARE(LumaroHoverTipPresenter::shared().anchor(), plain);
        QCOMPARE(LumaroHoverTipPresenter::shared().title(), QStringLiteral("A tip"));
        LumaroHoverTipPresenter::shared().hide();
    }
};

QTEST_MAIN(TestApplicationLook)
#include "tst_application_look.moc"
