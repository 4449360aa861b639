/*
 * Tests hover tips in two layers: the placement and sizing helpers on their own, then the shared
 * presenter that drives a single floating label for tips attached to controls. The attachment
 * returned by lumaroHoverTip watches its control and asks LumaroHoverTipPresenter::shared() to
 * show or hide. That presenter holds one panel, reparents it into the hovered control's window and
 * owns a single-shot dismiss timer. Because the presenter outlives each case, cleanup hides it
 * after every case. Each Window also opens at a fresh spot, so the pointer left behind by the
 * previous case does not count as an entry.
 */
#include "ui/kit/HoverTip.h"
#include "ui/kit/WindowTranslucency.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

using namespace lumaro;

namespace {

using P = LumaroHoverTipPlacement;

// A top-level test window holding one push button inset by 30-pixel margins. It is shown and
// exposed before use, with the pointer parked at (2, 2) inside the margin.
struct Window {
    QWidget widget;
    QPushButton* control;
    explicit Window(const QString& text = QStringLiteral("Play"), QPoint at = QPoint())
    {
        // Each window in a fresh place, away from where the pointer was left.
        static int serial = 0;
        // Windows without an explicit position cycle through eight columns 110 pixels apart at y
        // 420. For example, the third window (serial 2) lands at x 260.
        if (at.isNull())
            at = QPoint(40 + (serial++ % 8) * 110, 420);
        auto* layout = new QVBoxLayout(&widget);
        layout->setContentsMargins(30, 30, 30, 30);
        control = new QPushButton(text);
        layout->addWidget(control);
        widget.move(at);
        widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
        // Parking the pointer on the window but off the button makes the next move onto the button
        // a genuine enter event.
        QTest::mouseMove(&widget, QPoint(2, 2));
    }
};

} // namespace

class TestHoverTip : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The presenter is one shared object, so a tip left showing would leak into the next case.
    void cleanup() { LumaroHoverTipPresenter::shared().hide(); }

    void placement_data()
    {
        QTest::addColumn<QRect>("anchor");
        QTest::addColumn<QSize>("tip");
        QTest::addColumn<int>("placement");
        QTest::addColumn<QRect>("area");
        QTest::addColumn<QPoint>("expected");
        const QRect screen(0, 0, 1000, 800);
        // The rows imply a 6-pixel gap from the anchor and a 6-pixel margin inside the area. Here
        // the anchor's centre is 100 + 40 / 2 = 120, and subtracting half the 60-wide tip gives x
        // 90. The anchor's last row is 119, so the tip's top is 119 + 1 + 6 = 126.
        QTest::newRow("below, centred") << QRect(100, 100, 40, 20) << QSize(60, 18) << int(P::below) << screen
                                        << QPoint(90, 126);
        QTest::newRow("above, centred") << QRect(100, 100, 40, 20) << QSize(60, 18) << int(P::above) << screen
                                        << QPoint(90, 76);
        // The centred x would be 990 − 40 = 950, but the tip must end 6 inside the right edge:
        // 1000 − 6 − 80 = 914.
        QTest::newRow("right edge: 6 inside")
            << QRect(980, 300, 20, 20) << QSize(80, 18) << int(P::above) << screen << QPoint(914, 276);
        QTest::newRow("left edge: 6 inside")
            << QRect(0, 300, 20, 20) << QSize(80, 18) << int(P::above) << screen << QPoint(6, 276);
        // Placing the tip below an anchor ending at 800 would put it at 806, off the area. It is
        // moved up to 800 − 6 − 18 = 776 instead of being flipped above.
        QTest::newRow("below at the bottom: pushed up")
            << QRect(500, 770, 20, 30) << QSize(60, 18) << int(P::below) << screen << QPoint(480, 776);
        // Placing the tip above would give 0 − 6 − 18 = −24, which is clamped to the 6-pixel
        // margin.
        QTest::newRow("above at the top: pushed down")
            << QRect(500, 0, 20, 20) << QSize(60, 18) << int(P::above) << screen << QPoint(480, 6);
        // A 990-wide tip cannot fit in 1000 less two margins of 6, so it is left centred without
        // clamping: 20 − 495 = −475.
        QTest::newRow("wider than the area: stays centred")
            << QRect(10, 300, 20, 20) << QSize(990, 18) << int(P::below) << screen << QPoint(-475, 326);
        // A null area disables clamping, even at negative coordinates: x is −40 − 30 = −70 and y
        // is −50 − 6 − 18 = −74.
        QTest::newRow("no screen: no clamp")
            << QRect(-50, -50, 20, 20) << QSize(60, 18) << int(P::above) << QRect() << QPoint(-70, -74);
        // Clamping uses the area's own right edge, 2000, so x is 2000 − 6 − 60 = 1934.
        QTest::newRow("offset screen") << QRect(1990, 300, 20, 20) << QSize(60, 18) << int(P::below)
                                       << QRect(1000, 0, 1000, 800) << QPoint(1934, 326);
    }
    void placement()
    {
        QFETCH(QRect, anchor);
        QFETCH(QSize, tip);
        QFETCH(int, placement);
        QFETCH(QRect, area);
        QFETCH(QPoint, expected);
        QCOMPARE(hoverTipPosition(anchor, tip, P(placement), area), expected);
    }

    void labelSize()
    {
        // The display title is trimmed of surrounding spaces, newlines and tabs.
        QCOMPARE(hoverTipDisplayTitle(QStringLiteral("  \n Back \t")), QStringLiteral("Back"));
        const QSize size = hoverTipSize(QStringLiteral("Back"));
        QVERIFY(size.width() > 16);
        QVERIFY(size.height() >= 8 + 10);
        // The size is computed from the trimmed title, so padding spaces do not change it.
        QCOMPARE(hoverTipSize(QStringLiteral(" Back ")), size);
    }

    void showsOnEnterAndHidesOnLeave()
    {
        Window w;
        auto* attachment = lumaroHoverTip(w.control, QStringLiteral("Play"), P::below);
        auto& tip = LumaroHoverTipPresenter::shared();
        // QTRY_VERIFY is used because the tip only appears once the enter event has been
        // processed.
        QTest::mouseMove(w.control, w.control->rect().center());
        QTRY_VERIFY(tip.isShown());
        QVERIFY(attachment->isHovered());
        QCOMPARE(tip.title(), QStringLiteral("Play"));
        QCOMPARE(tip.parentWindow(), &w.widget);
        const QRect anchor(w.control->mapToGlobal(QPoint(0, 0)), w.control->size());
        // A tip placed below starts one pixel past the anchor's last row, plus the gap.
        QCOMPARE(tip.tipGeometry().top(), anchor.bottom() + 1 + HoverTipMetrics::anchorGap);
        // The floating label never takes the pointer or the focus.
        QWidget* panel = tip.panel();
        QVERIFY(panel->isWindow());
        QVERIFY(panel->testAttribute(Qt::WA_TransparentForMouseEvents));
        QVERIFY(panel->testAttribute(Qt::WA_ShowWithoutActivating));
        QVERIFY(panel->windowFlags() & Qt::WindowTransparentForInput);
        QCOMPARE(panel->windowType(), Qt::ToolTip);

        // Moving back into the window margin leaves the control. That hides the tip and clears its
        // parent window.
        QTest::mouseMove(&w.widget, QPoint(2, 2));
        QTRY_VERIFY(!tip.isShown());
        QVERIFY(!attachment->isHovered());
        QCOMPARE(tip.parentWindow(), nullptr);
    }

    void withoutAlphaTheTipIsOpaqueAndSquare_data()
    {
        QTest::addColumn<bool>("translucent");
        QTest::newRow("compositing") << true;
        QTest::newRow("X11 without a compositor") << false;
    }
    void withoutAlphaTheTipIsOpaqueAndSquare()
    {
        QFETCH(bool, translucent);
        // Forces the translucent-window check each way, so both paths run on any machine. Passing
        // nullopt at the end returns to real detection.
        setLumaroTranslucentWindowsAvailableForTesting(translucent);
        Window w;
        lumaroHoverTip(w.control, QStringLiteral("Play"), P::below);
        auto& tip = LumaroHoverTipPresenter::shared();
        QTest::mouseMove(w.control, w.control->rect().center());
        QTRY_VERIFY(tip.isShown());
        QWidget* panel = tip.panel();
        QCOMPARE(panel->testAttribute(Qt::WA_TranslucentBackground), translucent);
        // The grab is converted to ARGB32 so that pixel() returns alpha and colour in one known
        // format.
        const QImage image = panel->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        const QPoint corners[] = { { 0, 0 }, { image.width() - 1, 0 }, { 0, image.height() - 1 },
            { image.width() - 1, image.height() - 1 } };
        if (translucent) {
            // Rounded ends and a shadow around them, over whatever lies behind.
            for (QPoint corner : corners)
                QCOMPARE(qAlpha(image.pixel(corner)), 0);
        } else {
            // Nothing left for a window without alpha to show black: the panel is the label
            // itself, every pixel opaque, its corners the edge line like the rest of the border.
            QCOMPARE(panel->geometry(), tip.tipGeometry());
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    QCOMPARE(qAlpha(image.pixel(x, y)), 255);
            // Each corner matches the middle of the top edge, so without alpha the border runs
            // square into the corners.
            for (QPoint corner : corners)
                QCOMPARE(image.pixel(corner), image.pixel(image.width() / 2, 0));
        }
        tip.hide();
        setLumaroTranslucentWindowsAvailableForTesting(std::nullopt);
    }

    void blankTitleShowsNothing()
    {
        Window w;
        auto& tip = LumaroHoverTipPresenter::shared();
        // Calling show directly with an anchor bypasses hovering altogether.
        tip.show(QStringLiteral("Play"), P::above, w.control);
        QVERIFY(tip.isShown());
        // A title that trims to nothing hides the tip already showing instead of showing an empty
        // label.
        tip.show(QStringLiteral(" \n\t "), P::above, w.control);
        QVERIFY(!tip.isShown());
        tip.hide(); // harmless when hidden
        QVERIFY(!tip.isShown());
    }

    void dismissesAfterTwoSecondsAndReturnsOnNextEntry()
    {
        Window w;
        lumaroHoverTip(w.control, QStringLiteral("Play"), P::above);
        auto& tip = LumaroHoverTipPresenter::shared();
        QTest::mouseMove(w.control, w.control->rect().center());
        QTRY_VERIFY(tip.isShown());
        QTimer* timer = tip.autoDismissTimer();
        QVERIFY(timer->isActive());
        QCOMPARE(timer->interval(), 2000);
        QVERIFY(timer->isSingleShot());
        // Emitting timeout directly runs the dismissal without waiting the 2 seconds.
        QMetaObject::invokeMethod(timer, "timeout");
        QVERIFY(!tip.isShown());
        // Still over the control: nothing until the next entry.
        QTest::mouseMove(w.control, w.control->rect().center() + QPoint(1, 0));
        // A one-pixel move inside the control is not a new entry, so the tip stays hidden.
        QVERIFY(!tip.isShown());
        // Leaving to the window margin and coming back counts as a fresh entry, which brings the
        // tip back.
        QTest::mouseMove(&w.widget, QPoint(2, 2));
        QTest::mouseMove(w.control, w.control->rect().center());
        QTRY_VERIFY(tip.isShown());
    }

    void titleChangeWhileHoveredShowsAgain()
    {
        Window w;
        auto* attachment = lumaroHoverTip(w.control, QStringLiteral("Play"), P::above);
        auto& tip = LumaroHoverTipPresenter::shared();
        QTest::mouseMove(w.control, w.control->rect().center());
        QTRY_VERIFY(tip.isShown());
        // The tip is hidden directly while the pointer stays on the control. Because the
        // attachment is still hovered, setTitle brings the tip straight back with the new text.
        tip.hide();
        attachment->setTitle(QStringLiteral("Pause"));
        QVERIFY(tip.isShown());
        QCOMPARE(tip.title(), QStringLiteral("Pause"));
        // The same attachment is reused when asked again.
        QCOMPARE(lumaroHoverTip(w.control, QStringLiteral("Play"), P::below), attachment);
        // Attaching again also replaces the title, and the change shows at once.
        QCOMPARE(tip.title(), QStringLiteral("Play"));
    }

    void clicksHideTheTipAndStillReachTheControl()
    {
        Window w;
        lumaroHoverTip(w.control, QStringLiteral("Play"), P::above);
        auto& tip = LumaroHoverTipPresenter::shared();
        QSignalSpy clicked(w.control, &QPushButton::clicked);
        QTest::mouseMove(w.control, w.control->rect().center());
        QTRY_VERIFY(tip.isShown());
        // The click hides the tip immediately, and the button still receives it: exactly one
        // clicked signal.
        QTest::mouseClick(w.control, Qt::LeftButton, {}, w.control->rect().center());
        QVERIFY(!tip.isShown());
        QCOMPARE(clicked.count(), 1);

        // A right click anywhere in the application hides it too.
        Window other(QStringLiteral("Other"), QPoint(600, 200));
        tip.show(QStringLiteral("Play"), P::above, w.control);
        QVERIFY(tip.isShown());
        // The right click lands on a different window, not on the tip's control.
        QTest::mouseClick(&other.widget, Qt::RightButton, {}, QPoint(3, 3));
        QVERIFY(!tip.isShown());
    }

    void movesToTheWindowOfTheHoveredControl()
    {
        Window first;
        Window second(QStringLiteral("Second"), QPoint(600, 200));
        lumaroHoverTip(first.control, QStringLiteral("First"), P::above);
        lumaroHoverTip(second.control, QStringLiteral("Second"), P::above);
        auto& tip = LumaroHoverTipPresenter::shared();
        QTest::mouseMove(first.control, first.control->rect().center());
        // QTRY_COMPARE waits until the enter event has moved the panel into the first window.
        QTRY_COMPARE(tip.parentWindow(), &first.widget);
        QWidget* panel = tip.panel();
        QTest::mouseMove(second.control, second.control->rect().center());
        QTRY_COMPARE(tip.parentWindow(), &second.widget);
        // The same panel object is reused. It is reparented into the second window and is no
        // longer a child of the first.
        QCOMPARE(tip.panel(), panel);
        QCOMPARE(panel->parentWidget(), &second.widget);
        QVERIFY(!first.widget.findChildren<QWidget*>().contains(panel));
        QCOMPARE(tip.title(), QStringLiteral("Second"));
    }

    void goesAwayWithItsControl()
    {
        Window w;
        lumaroHoverTip(w.control, QStringLiteral("Play"), P::above);
        auto& tip = LumaroHoverTipPresenter::shared();
        QTest::mouseMove(w.control, w.control->rect().center());
        QTRY_VERIFY(tip.isShown());
        // Hiding the control hides the tip at once, without any pointer movement.
        w.control->hide();
        QVERIFY(!tip.isShown());

        tip.show(QStringLiteral("Play"), P::above, w.control);
        QVERIFY(!tip.isShown()); // a hidden control shows no tip

        // A control that is deleted while its tip is showing must take the tip down with it.
        auto* doomed = new QPushButton(QStringLiteral("Doomed"), &w.widget);
        doomed->show();
        lumaroHoverTip(doomed, QStringLiteral("Doomed"), P::above);
        tip.show(QStringLiteral("Doomed"), P::above, doomed);
        QVERIFY(tip.isShown());
        delete doomed;
        QVERIFY(!tip.isShown());
    }

    void tipNearTheScreenEdgeStaysInside()
    {
        QScreen* screen = QGuiApplication::primaryScreen();
        QVERIFY(screen);
        const QRect area = screen->availableGeometry();
        // The window sits 60 pixels short of the screen's right edge, so a long tip centred on the
        // button would overflow.
        Window w(QStringLiteral("Edge"), QPoint(area.right() - 60, 200));
        auto& tip = LumaroHoverTipPresenter::shared();
        tip.show(QStringLiteral("A fairly long hover tip title"), P::above, w.control);
        QVERIFY(tip.isShown());
        // right() + 1 is the tip's exclusive right edge. It must equal the area's exclusive right
        // edge minus the screen margin.
        QCOMPARE(tip.tipGeometry().right() + 1, area.x() + area.width() - HoverTipMetrics::screenMargin);
    }
};

QTEST_MAIN(TestHoverTip)
#include "tst_hovertip.moc"
