#include "ui/kit/ButtonAnimator.h"
#include "ui/kit/Buttons.h"
#include "ui/kit/HoverTip.h"
#include "ui/kit/LumaroStyle.h"

#include <QHBoxLayout>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

using namespace lumaro;

namespace {

int pct(double v) { return int(std::lround(v * 100)); }
int alphaPct(const QColor& c) { return pct(c.alphaF()); }

ButtonState st(bool enabled, bool hovered, bool pressed) { return ButtonState{enabled, hovered, pressed}; }

// A window with the button in it, shown, in the given scheme.
struct Host {
    QWidget window;
    explicit Host(QWidget* button, ColorScheme scheme = ColorScheme::light)
    {
        window.setPalette(LumaroStyle::palette(scheme));
        auto* layout = new QHBoxLayout(&window);
        layout->setContentsMargins(40, 40, 40, 40);
        layout->addWidget(button);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
};

} // namespace

class TestKitButtons : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void textButtonStates_data()
    {
        QTest::addColumn<int>("variant");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("hovered");
        QTest::addColumn<bool>("pressed");
        QTest::addColumn<int>("hoverFillAlpha");
        QTest::addColumn<int>("strokeAlpha");
        QTest::addColumn<int>("opacity");
        QTest::addColumn<double>("scale");
        const int p = int(LumaroButtonVariant::primary), s = int(LumaroButtonVariant::secondary);
        QTest::newRow("primary rest") << p << true << false << false << 0 << 0 << 100 << 1.0;
        QTest::newRow("primary hovered") << p << true << true << false << 22 << 38 << 100 << 1.015;
        QTest::newRow("primary pressed while hovered") << p << true << true << true << 0 << 0 << 68 << 0.98;
        QTest::newRow("secondary hovered") << s << true << true << false << 34 << 46 << 100 << 1.015;
        // The resting hairline is the separator colour (alpha 0.1) at 0.72.
        QTest::newRow("secondary rest") << s << true << false << false << 0 << 7 << 100 << 1.0;
        QTest::newRow("secondary disabled under pointer") << s << false << true << false << 0 << 7 << 46 << 1.0;
        QTest::newRow("primary disabled under pointer") << p << false << true << false << 0 << 0 << 46 << 1.0;
    }
    void textButtonStates()
    {
        QFETCH(int, variant);
        QFETCH(bool, enabled);
        QFETCH(bool, hovered);
        QFETCH(bool, pressed);
        QFETCH(int, hoverFillAlpha);
        QFETCH(int, strokeAlpha);
        QFETCH(int, opacity);
        QFETCH(double, scale);
        const ButtonVisual v = lumaroButtonVisual(LumaroButtonVariant(variant), st(enabled, hovered, pressed), ColorScheme::light);
        // selectedRow is opaque, so its hover fill carries the 0.34 alone.
        QCOMPARE(alphaPct(v.hoverFill), hoverFillAlpha);
        QCOMPARE(alphaPct(v.stroke), strokeAlpha);
        QCOMPARE(pct(v.opacity), opacity);
        QCOMPARE(v.scale, scale);
    }

    void textButtonColours()
    {
        const ButtonVisual primary = lumaroButtonVisual(LumaroButtonVariant::primary, {}, ColorScheme::dark);
        QCOMPARE(primary.fill, LumaroStyle::accent());
        QCOMPARE(primary.foreground, LumaroStyle::onAccent());
        const ButtonVisual secondary = lumaroButtonVisual(LumaroButtonVariant::secondary, {}, ColorScheme::dark);
        QCOMPARE(secondary.fill, LumaroStyle::surface(ColorScheme::dark));
        QCOMPARE(secondary.stroke, LumaroStyle::hairline(ColorScheme::dark));
        const ButtonVisual hovered = lumaroButtonVisual(LumaroButtonVariant::secondary, st(true, true, false), ColorScheme::dark);
        QCOMPARE(hovered.stroke.rgb(), LumaroStyle::accent().rgb());
    }

    void roundButtonStates_data()
    {
        QTest::addColumn<bool>("close");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("hovered");
        QTest::addColumn<bool>("pressed");
        QTest::addColumn<int>("shadowAlpha");
        QTest::addColumn<int>("opacity");
        QTest::addColumn<double>("scale");
        QTest::newRow("circle dark hovered") << false << true << true << true << false << 28 << 100 << 1.02;
        QTest::newRow("circle light hovered") << false << false << true << true << false << 10 << 100 << 1.02;
        QTest::newRow("circle pressed") << false << false << true << true << true << 0 << 78 << 0.96;
        QTest::newRow("circle disabled") << false << false << false << true << false << 0 << 34 << 1.0;
        QTest::newRow("close hovered") << true << false << true << true << false << 14 << 100 << 1.05;
        QTest::newRow("close pressed") << true << false << true << false << true << 0 << 72 << 0.94;
        QTest::newRow("close disabled") << true << true << false << true << false << 0 << 34 << 1.0;
    }
    void roundButtonStates()
    {
        QFETCH(bool, close);
        QFETCH(bool, dark);
        QFETCH(bool, enabled);
        QFETCH(bool, hovered);
        QFETCH(bool, pressed);
        QFETCH(int, shadowAlpha);
        QFETCH(int, opacity);
        QFETCH(double, scale);
        const auto scheme = dark ? ColorScheme::dark : ColorScheme::light;
        const ButtonState s = st(enabled, hovered, pressed);
        const ButtonVisual v = close ? closeButtonVisual(s, scheme) : circleIconButtonVisual(s, scheme);
        QCOMPARE(alphaPct(v.shadowColor), shadowAlpha);
        QCOMPARE(pct(v.opacity), opacity);
        QCOMPARE(v.scale, scale);
    }

    void circleFillsFollowScheme()
    {
        const ButtonVisual dark = circleIconButtonVisual(st(true, true, false), ColorScheme::dark);
        QCOMPARE(dark.fill, QColor(33, 32, 32));
        QCOMPARE(dark.hoverFill, LumaroStyle::toolbarCircleButtonDarkHoverFill());
        QCOMPARE(alphaPct(dark.stroke), 18);
        const ButtonVisual light = circleIconButtonVisual(st(true, false, false), ColorScheme::light);
        QCOMPARE(light.fill, QColor(Qt::white));
        QCOMPARE(light.hoverFill.alpha(), 0);
        QCOMPARE(alphaPct(light.stroke), 8);
        QCOMPARE(closeButtonVisual(st(true, true, false), ColorScheme::light).foreground, LumaroStyle::accent());
        QCOMPARE(closeButtonVisual(st(true, false, false), ColorScheme::light).foreground,
                 LumaroStyle::mutedStrong(ColorScheme::light));
    }

    void glassButtonDoesNotDimWhenPressed()
    {
        QCOMPARE(glassButtonVisual(st(true, true, true), ColorScheme::dark).opacity, 1.0);
        QCOMPARE(glassButtonVisual(st(true, true, true), ColorScheme::dark).scale, 0.96);
        QCOMPARE(pct(glassButtonVisual(st(false, true, false), ColorScheme::dark).opacity), 34);
        QCOMPARE(glassButtonVisual(st(true, true, false), ColorScheme::light).hoverFill, LumaroStyle::glassControlHover());
    }

    void playerControl()
    {
        // Without a hover size the icon style hovers over its own frame.
        PlayerControlHoverParams icon = playerIconButtonParams(34, 30, std::nullopt, 2);
        QCOMPARE(playerControlHoverRect(QRectF(0, 0, 34, 30), icon), QRectF(2, 0, 34, 30));
        icon = playerIconButtonParams(34, 30, QSizeF(40, 36), 0);
        QCOMPARE(playerControlHoverRect(QRectF(0, 0, 34, 30), icon), QRectF(-3, -3, 40, 36));
        QCOMPARE(icon.pressedOpacity, 0.7);
        QCOMPARE(primaryPlayerButtonParams(QSizeF(44, 36), 0).pressedOpacity, 0.72);

        const ButtonVisual disabled = playerControlVisual(icon, st(false, true, false), ColorScheme::dark);
        QCOMPARE(disabled.opacity, 0.32);
        QCOMPARE(disabled.hoverFill.alpha(), 0);
        const ButtonVisual hovered = playerControlVisual(icon, st(true, true, false), ColorScheme::dark);
        QCOMPARE(alphaPct(hovered.hoverFill), 12);
        QCOMPARE(hovered.hoverFill.rgb(), QColor(Qt::white).rgb());
        QCOMPARE(alphaPct(playerControlVisual(icon, st(true, true, false), ColorScheme::light).hoverFill), 5);
        const ButtonVisual pressed = playerControlVisual(icon, st(true, true, true), ColorScheme::light);
        QCOMPARE(pressed.scale, 0.92);
        QCOMPARE(pressed.opacity, 0.7);
        QCOMPARE(pressed.hoverFill.alpha(), 0);
        icon.hoverSuppressed = true;
        QVERIFY(!playerControlIsInteractive(icon, st(true, true, false)));
    }

    void mixing()
    {
        ButtonVisual a;
        ButtonVisual b;
        b.hoverFill = QColor(255, 255, 255, 200);
        b.scale = 2;
        const ButtonVisual half = mixVisual(a, b, 0.5);
        QCOMPARE(half.scale, 1.5);
        QCOMPARE(half.hoverFill.alpha(), 100);
        // Fading from clear keeps the target's hue, no grey fringe.
        QCOMPARE(half.hoverFill.rgb(), QColor(Qt::white).rgb());
    }

    void easeOutCurve()
    {
        const QEasingCurve curve = ButtonAnimator::easeOut();
        QCOMPARE(curve.valueForProgress(0), 0.0);
        QCOMPARE(curve.valueForProgress(1), 1.0);
        QVERIFY(curve.valueForProgress(0.5) > 0.6);
        QCOMPARE(ButtonAnimator::durationMs, 120);
    }

    void hoverAndClickWithMouse()
    {
        auto* button = new LumaroButton(QStringLiteral("Save"), LumaroButtonVariant::primary, 120);
        Host host(button);
        QCOMPARE(button->size(), QSize(120, 32));
        QSignalSpy clicked(button, &QAbstractButton::clicked);
        QTest::mouseMove(button, button->rect().center());
        QTRY_VERIFY(button->isHovered());
        QTRY_COMPARE(button->animator()->hoverProgress(), 1.0);
        QCOMPARE(button->currentVisual().scale, 1.015);
        QTest::mousePress(button, Qt::LeftButton, {}, button->rect().center());
        QVERIFY(button->animator()->pressTarget());
        QVERIFY(!button->animator()->hoverTarget());
        QTRY_COMPARE(button->animator()->pressProgress(), 1.0);
        QTRY_COMPARE(button->currentVisual().hoverFill.alpha(), 0);
        QCOMPARE(pct(button->currentVisual().opacity), 68);
        QTest::mouseRelease(button, Qt::LeftButton, {}, button->rect().center());
        QCOMPARE(clicked.count(), 1);
        QTRY_COMPARE(button->animator()->pressProgress(), 0.0);
    }

    void disabledButtonIgnoresPointer()
    {
        auto* button = new LumaroButton(QStringLiteral("Save"), LumaroButtonVariant::secondary, 100);
        Host host(button);
        button->setEnabled(false);
        QSignalSpy clicked(button, &QAbstractButton::clicked);
        QTest::mouseMove(button, button->rect().center());
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        QCOMPARE(clicked.count(), 0);
        const ButtonVisual v = button->currentVisual();
        QCOMPARE(v.hoverFill.alpha(), 0);
        QCOMPARE(v.stroke, LumaroStyle::hairline(ColorScheme::light));
        QCOMPARE(pct(v.opacity), 46);
    }

    void circleButtonHitAreaIsRound()
    {
        auto* button = new LumaroToolbarCircleButton(QStringLiteral("Edit Project"), QStringLiteral("square.and.pencil"), {0, -1});
        Host host(button);
        QCOMPARE(button->frameRect().size(), QSizeF(32, 32));
        QSignalSpy clicked(button, &QAbstractButton::clicked);
        const QPoint corner = button->frameRect().topLeft().toPoint() + QPoint(1, 1);
        QTest::mouseClick(button, Qt::LeftButton, {}, corner);
        QCOMPARE(clicked.count(), 0);
        QTest::mouseClick(button, Qt::LeftButton, {}, button->frameRect().center().toPoint());
        QCOMPARE(clicked.count(), 1);
        QCOMPARE(button->accessibleName(), QStringLiteral("Edit Project"));
        LumaroBackHoverIconButton back(QStringLiteral("Back"), QStringLiteral("chevron.left"));
        back.resize(back.sizeHint());
        QCOMPARE(back.frameRect().size(), QSizeF(38, 38));
    }

    void roundButtonLosesHoverWhenDisabled()
    {
        auto* button = new LumaroCloseButton(QStringLiteral("Close"), 28, 13);
        Host host(button);
        QTest::mouseMove(button, button->frameRect().center().toPoint());
        QTRY_VERIFY(button->isHovered());
        button->setEnabled(false);
        QVERIFY(!button->isHovered());
        QCOMPARE(button->animator()->hoverProgress(), 0.0);
        QCOMPARE(button->currentVisual().hoverFill.alpha(), 0);
        // Enabled again under the pointer: no hover until the next entry.
        button->setEnabled(true);
        QVERIFY(!button->isHovered());
    }

    void keyboardFocusShowsARing()
    {
        QWidget window;
        auto* layout = new QHBoxLayout(&window);
        auto* first = new LumaroButton(QStringLiteral("Cancel"), LumaroButtonVariant::secondary, 100);
        auto* second = new LumaroButton(QStringLiteral("Save"), LumaroButtonVariant::primary, 100);
        layout->addWidget(first);
        layout->addWidget(second);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        first->setFocus(Qt::MouseFocusReason);
        QVERIFY(first->hasFocus());
        QVERIFY(!first->showsFocusRing());
        QTest::keyClick(first, Qt::Key_Tab);
        QVERIFY(second->hasFocus());
        QVERIFY(second->showsFocusRing());
        QSignalSpy clicked(second, &QAbstractButton::clicked);
        QTest::keyClick(second, Qt::Key_Space);
        QCOMPARE(clicked.count(), 1);
    }

    void roundButtonsCarryTheirHoverTip()
    {
        auto* button = new LumaroToolbarCircleButton(QStringLiteral("New Project"), QStringLiteral("plus"));
        Host host(button);
        auto& tip = LumaroHoverTipPresenter::shared();
        QTest::mouseMove(button, button->frameRect().center().toPoint());
        QTRY_VERIFY(tip.isShown());
        QCOMPARE(tip.title(), QStringLiteral("New Project"));
        // Above the visible circle, not above the shadow's room.
        const QPoint circleTop = button->mapToGlobal(button->frameRect().topLeft().toPoint());
        QCOMPARE(tip.tipGeometry().bottom() + 1 + HoverTipMetrics::anchorGap, circleTop.y());
        tip.hide();
    }
};

QTEST_MAIN(TestKitButtons)
#include "tst_kitbuttons.moc"
