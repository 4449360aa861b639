/*
 * Tests the kit's buttons at two levels. Pure functions map a ButtonState and colour scheme to a
 * ButtonVisual (fills, stroke, shadow, opacity, scale), and their results are compared as whole
 * percentages through pct and alphaPct, so float values compare exactly. Real buttons are then
 * shown in a Host window and driven by mouse and keyboard to check hover, press, clicks, hit
 * shape, focus ring and hover tip. These checks use QTRY waits because the animator eases each
 * state over time. makeButton and buttonKinds give one button of each kind, so data-driven tests
 * run every kind through the same size and focus-ring contrast checks.
 */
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

int pct(double v)
{
    // Rounds to the nearest whole percent, e.g. 0.68 gives 68 and 0.072 gives 7, so tiny float
    // differences in the visual maths don't fail a comparison.
    return int(std::lround(v * 100));
}
int alphaPct(const QColor& c)
{
    // Alpha as a whole percent: an alpha of 0.34 gives 34.
    return pct(c.alphaF());
}

ButtonState st(bool enabled, bool hovered, bool pressed)
{
    // Field order is enabled, hovered, pressed.
    return ButtonState { enabled, hovered, pressed };
}

// A window with the button in it, shown, in the given scheme.
struct Host {
    QWidget window;
    explicit Host(QWidget* button, ColorScheme scheme = ColorScheme::light)
    {
        // Gives the window the scheme's palette and a painted background, so grabbed images show
        // the scheme behind the button.
        window.setPalette(LumaroStyle::palette(scheme));
        window.setAutoFillBackground(true);
        auto* layout = new QHBoxLayout(&window);
        layout->setContentsMargins(40, 40, 40, 40);
        // The layout reparents the button into window, so each Host owns the button and deletes it
        // with the window.
        layout->addWidget(button);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
};

// Every kind of kit button, built the way the screens build them.
LumaroKitButton* makeButton(const QString& kind)
{
    // Any kind not listed here gives nullptr; buttonKinds names exactly these ten.
    if (kind == u"primary")
        return new LumaroButton(QStringLiteral("Save"), LumaroButtonVariant::primary, 104);
    if (kind == u"secondary")
        return new LumaroButton(QStringLiteral("Cancel"), LumaroButtonVariant::secondary, 104);
    if (kind == u"wide primary")
        return new LumaroButton(QStringLiteral("Replace All"), LumaroButtonVariant::primary, 320);
    if (kind == u"toolbar circle")
        return new LumaroToolbarCircleButton(QStringLiteral("New Project"), QStringLiteral("plus"));
    if (kind == u"back")
        return new LumaroBackHoverIconButton(QStringLiteral("Back"), QStringLiteral("chevron.left"));
    if (kind == u"close")
        return new LumaroCloseButton(QStringLiteral("Close"), 28, 13);
    if (kind == u"glass text")
        return new LumaroGlassButton(QStringLiteral("Import Captions"));
    if (kind == u"glass icon")
        return new LumaroGlassButton(QStringLiteral("magnifyingglass"), 32, 15);
    if (kind == u"player icon")
        return LumaroPlayerControlButton::iconButton(QStringLiteral("repeat"), false, 32, 32, QSizeF(38, 30));
    if (kind == u"player primary")
        return LumaroPlayerControlButton::primaryButton(QStringLiteral("play.fill"), QSizeF(20, 20), QSizeF(44, 44));
    return nullptr;
}

QStringList buttonKinds()
{
    // Row names for the data-driven tests; each must be a name makeButton accepts.
    return { u"primary"_qs, u"secondary"_qs, u"wide primary"_qs, u"toolbar circle"_qs, u"back"_qs, u"close"_qs,
        u"glass text"_qs, u"glass icon"_qs, u"player icon"_qs, u"player primary"_qs };
}

QRectF scaledAbout(const QRectF& r, QPointF centre, double scale)
{
    // Scales r about centre by multiplying each corner's offset from centre. For example, a 100×32
    // rect at the origin, scaled about (50, 16) by 1.015, becomes 101.5×32.48 starting at (-0.75,
    // -0.24).
    return QRectF(centre + (r.topLeft() - centre) * scale, r.size() * scale);
}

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
        // Pressing wins over hovering: the pressed row drops the hover fill and stroke, dims to
        // 68% and shrinks to 0.98, while hovering alone grows to 1.015. A disabled button under
        // the pointer shows no hover and dims to 46%, keeping only the secondary's resting
        // hairline.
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
        // All rows are taken in the light scheme.
        const ButtonVisual v
            = lumaroButtonVisual(LumaroButtonVariant(variant), st(enabled, hovered, pressed), ColorScheme::light);
        // selectedRow is opaque, so its hover fill carries the 0.34 alone.
        QCOMPARE(alphaPct(v.hoverFill), hoverFillAlpha);
        QCOMPARE(alphaPct(v.stroke), strokeAlpha);
        QCOMPARE(pct(v.opacity), opacity);
        QCOMPARE(v.scale, scale);
    }

    void textButtonColours()
    {
        // With a {} state, the primary takes the accent as fill and onAccent as its foreground,
        // and the secondary takes the dark surface and hairline.
        const ButtonVisual primary = lumaroButtonVisual(LumaroButtonVariant::primary, {}, ColorScheme::dark);
        QCOMPARE(primary.fill, LumaroStyle::accent());
        QCOMPARE(primary.foreground, LumaroStyle::onAccent());
        const ButtonVisual secondary = lumaroButtonVisual(LumaroButtonVariant::secondary, {}, ColorScheme::dark);
        QCOMPARE(secondary.fill, LumaroStyle::surface(ColorScheme::dark));
        QCOMPARE(secondary.stroke, LumaroStyle::hairline(ColorScheme::dark));
        const ButtonVisual hovered
            = lumaroButtonVisual(LumaroButtonVariant::secondary, st(true, true, false), ColorScheme::dark);
        // Hovering turns the secondary's stroke to the accent hue. Only rgb is compared, since the
        // hover state sets its alpha.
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
        // Hovered circles grow to 1.02, with a 28% shadow in dark and 10% in light, and close
        // buttons grow to 1.05. Pressing removes the shadow and shrinks the button, to 0.96 for
        // circles and 0.94 for close. Disabled ones sit at 34% opacity and full size, even under
        // the pointer.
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
        // close picks the close-button mapping, otherwise the toolbar circle's.
        const ButtonVisual v = close ? closeButtonVisual(s, scheme) : circleIconButtonVisual(s, scheme);
        QCOMPARE(alphaPct(v.shadowColor), shadowAlpha);
        QCOMPARE(pct(v.opacity), opacity);
        QCOMPARE(v.scale, scale);
    }

    void circleFillsFollowScheme()
    {
        const ButtonVisual dark = circleIconButtonVisual(st(true, true, false), ColorScheme::dark);
        // The dark circle has a fixed fill and an 18% stroke; the light circle is white with a
        // clear hover fill and an 8% stroke.
        QCOMPARE(dark.fill, QColor(33, 32, 32));
        QCOMPARE(dark.hoverFill, LumaroStyle::toolbarCircleButtonDarkHoverFill());
        QCOMPARE(alphaPct(dark.stroke), 18);
        const ButtonVisual light = circleIconButtonVisual(st(true, false, false), ColorScheme::light);
        QCOMPARE(light.fill, QColor(Qt::white));
        QCOMPARE(light.hoverFill.alpha(), 0);
        QCOMPARE(alphaPct(light.stroke), 8);
        // The close glyph turns to the accent on hover and rests in the scheme's strong muted
        // colour.
        QCOMPARE(closeButtonVisual(st(true, true, false), ColorScheme::light).foreground, LumaroStyle::accent());
        QCOMPARE(closeButtonVisual(st(true, false, false), ColorScheme::light).foreground,
            LumaroStyle::mutedStrong(ColorScheme::light));
    }

    void glassButtonDoesNotDimWhenPressed()
    {
        // Pressing keeps full opacity here and only shrinks the button to 0.96, while disabled
        // still dims to 34%.
        QCOMPARE(glassButtonVisual(st(true, true, true), ColorScheme::dark).opacity, 1.0);
        QCOMPARE(glassButtonVisual(st(true, true, true), ColorScheme::dark).scale, 0.96);
        QCOMPARE(pct(glassButtonVisual(st(false, true, false), ColorScheme::dark).opacity), 34);
        QCOMPARE(
            glassButtonVisual(st(true, true, false), ColorScheme::light).hoverFill, LumaroStyle::glassControlHover());
    }

    void playerControl()
    {
        // Without a hover size the icon style hovers over its own frame.
        PlayerControlHoverParams icon = playerIconButtonParams(34, 30, std::nullopt, 2);
        // With 2 as the last argument, the frame-sized rect comes out shifted 2 to the right.
        QCOMPARE(playerControlHoverRect(QRectF(0, 0, 34, 30), icon), QRectF(2, 0, 34, 30));
        // With a 40×36 hover size the capsule is centred on the 34×30 frame: (34 − 40) / 2 = −3
        // and (30 − 36) / 2 = −3.
        icon = playerIconButtonParams(34, 30, QSizeF(40, 36), 0);
        QCOMPARE(playerControlHoverRect(QRectF(0, 0, 34, 30), icon), QRectF(-3, -3, 40, 36));
        // Pressed opacity is 0.7 for icon controls and 0.72 for the primary control.
        QCOMPARE(icon.pressedOpacity, 0.7);
        QCOMPARE(primaryPlayerButtonParams(QSizeF(44, 36), 0).pressedOpacity, 0.72);

        // Disabled player controls dim to 32% with no hover fill, even under the pointer. Hovered
        // ones get a white fill at 12% in dark and 5% in light. Pressing shrinks them to 0.92,
        // sets the params' 0.7 opacity and drops the hover fill.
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
        // Suppressed hover makes the control non-interactive even while it is enabled and under
        // the pointer.
        QVERIFY(!playerControlIsInteractive(icon, st(true, true, false)));
    }

    void mixing()
    {
        ButtonVisual a;
        ButtonVisual b;
        b.hoverFill = QColor(255, 255, 255, 200);
        b.scale = 2;
        // Mixing is linear per field: a default scale of 1 and a scale of 2 at 0.5 give 1.5, and
        // alpha 0 and 200 give 100.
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
        // More than 0.6 at the halfway point means most of the motion happens early; each
        // transition lasts 120 ms.
        QVERIFY(curve.valueForProgress(0.5) > 0.6);
        QCOMPARE(ButtonAnimator::durationMs, 120);
    }

    void hoverAndClickWithMouse()
    {
        auto* button = new LumaroButton(QStringLiteral("Save"), LumaroButtonVariant::primary, 120);
        Host host(button);
        // A primary button asked for width 120 draws a 120×32 frame.
        QCOMPARE(button->frameRect().size(), QSizeF(120, 32));
        QSignalSpy clicked(button, &QAbstractButton::clicked);
        QTest::mouseMove(button, button->rect().center());
        QTRY_VERIFY(button->isHovered());
        QTRY_COMPARE(button->animator()->hoverProgress(), 1.0);
        QCOMPARE(button->currentVisual().scale, 1.015);
        QTest::mousePress(button, Qt::LeftButton, {}, button->rect().center());
        // Pressing sets the press target and clears the hover target, so the hover fill fades out
        // while opacity settles at the pressed 68%.
        QVERIFY(button->animator()->pressTarget());
        QVERIFY(!button->animator()->hoverTarget());
        QTRY_COMPARE(button->animator()->pressProgress(), 1.0);
        QTRY_COMPARE(button->currentVisual().hoverFill.alpha(), 0);
        QCOMPARE(pct(button->currentVisual().opacity), 68);
        QTest::mouseRelease(button, Qt::LeftButton, {}, button->rect().center());
        // A release inside the button emits one click, and the press animation then runs back to
        // 0.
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
        // A disabled button neither clicks nor shows hover; its stroke stays the resting hairline,
        // and it is drawn at 46%.
        QCOMPARE(clicked.count(), 0);
        const ButtonVisual v = button->currentVisual();
        QCOMPARE(v.hoverFill.alpha(), 0);
        QCOMPARE(v.stroke, LumaroStyle::hairline(ColorScheme::light));
        QCOMPARE(pct(v.opacity), 46);
    }

    void circleButtonHitAreaIsRound()
    {
        auto* button = new LumaroToolbarCircleButton(
            QStringLiteral("Edit Project"), QStringLiteral("square.and.pencil"), { 0, -1 });
        Host host(button);
        QCOMPARE(button->frameRect().size(), QSizeF(32, 32));
        QSignalSpy clicked(button, &QAbstractButton::clicked);
        // One pixel in from the frame's corner lies inside the square frame but outside the
        // circle, so that click is ignored while the centre click counts.
        const QPoint corner = button->frameRect().topLeft().toPoint() + QPoint(1, 1);
        QTest::mouseClick(button, Qt::LeftButton, {}, corner);
        QCOMPARE(clicked.count(), 0);
        QTest::mouseClick(button, Qt::LeftButton, {}, button->frameRect().center().toPoint());
        QCOMPARE(clicked.count(), 1);
        // The title passed in becomes the accessible name.
        QCOMPARE(button->accessibleName(), QStringLiteral("Edit Project"));
        LumaroBackHoverIconButton back(QStringLiteral("Back"), QStringLiteral("chevron.left"));
        back.resize(back.sizeHint());
        // The back button's size hint gives a 38×38 frame.
        QCOMPARE(back.frameRect().size(), QSizeF(38, 38));
    }

    void roundButtonLosesHoverWhenDisabled()
    {
        auto* button = new LumaroCloseButton(QStringLiteral("Close"), 28, 13);
        Host host(button);
        QTest::mouseMove(button, button->frameRect().center().toPoint());
        QTRY_VERIFY(button->isHovered());
        button->setEnabled(false);
        // Disabling drops hover at once, with progress at 0 immediately rather than after a fade.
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
        // Focus given back by the program (after a dialog, a window switch) shows where the keys go.
        second->setFocus(Qt::ActiveWindowFocusReason);
        QVERIFY(second->showsFocusRing());
        // Focus from a mouse click takes the keys but shows no ring; Tab then shows the ring on
        // the next button, and Space clicks it.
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

    void hoverStaysInsideTheWidget_data()
    {
        QTest::addColumn<QString>("kind");
        for (const QString& kind : buttonKinds())
            QTest::newRow(qPrintable(kind)) << kind;
    }
    void hoverStaysInsideTheWidget()
    {
        QFETCH(QString, kind);
        // Each row builds one kind, which the Host owns.
        LumaroKitButton* button = makeButton(kind);
        Host host(button);
        // The resting image is grabbed before the pointer arrives, for the pixel comparison below.
        const QImage resting = host.window.grab().toImage();
        QTest::mouseMove(button, button->frameRect().center().toPoint());
        QTRY_COMPARE(button->animator()->hoverProgress(), 1.0);
        // The grown shape, and for player controls their hover capsule, fit in the widget.
        const ButtonVisual v = button->currentVisual();
        const QRectF widget(button->rect());
        const QPointF centre = button->frameRect().center();
        // The frame, scaled about its centre by the fully hovered scale, must lie within the
        // widget rect; the kind names a failing row.
        QVERIFY2(widget.contains(scaledAbout(button->frameRect(), centre, v.scale)), qPrintable(kind));
        if (auto* player = qobject_cast<LumaroPlayerControlButton*>(button))
            QVERIFY(widget.contains(scaledAbout(player->hoverRect(), centre, v.scale)));
        // Drawn: nothing of a text button's capsule lands on the widget's outermost columns,
        // which show the window as they did at rest.
        if (qobject_cast<LumaroButton*>(button)) {
            const QImage hovered = host.window.grab().toImage();
            const QPoint origin = button->mapTo(&host.window, QPoint(0, 0));
            // Only the leftmost and rightmost pixel columns of the button are compared, each over
            // the button's full height.
            for (int x : { origin.x(), origin.x() + button->width() - 1 })
                for (int y = origin.y(); y < origin.y() + button->height(); ++y)
                    QCOMPARE(hovered.pixel(x, y), resting.pixel(x, y));
        }
        QTest::mouseMove(&host.window, QPoint(2, 2));
    }

    void focusRingStandsOut_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("onAccent"); // on an area painted in the accent, marked as such
        // Every kind in light and dark, on the plain window and on an accent area, gives 10 × 2 ×
        // 2 = 40 rows, with names such as "back, dark, on the accent".
        for (bool onAccent : { false, true })
            for (bool dark : { false, true })
                for (const QString& kind : buttonKinds())
                    QTest::newRow(qPrintable(
                        kind + (dark ? u", dark"_qs : u", light"_qs) + (onAccent ? u", on the accent"_qs : QString())))
                        << kind << dark << onAccent;
    }
    void focusRingStandsOut()
    {
        QFETCH(QString, kind);
        QFETCH(bool, dark);
        QFETCH(bool, onAccent);
        const ColorScheme scheme = dark ? ColorScheme::dark : ColorScheme::light;
        QWidget window;
        window.setPalette(LumaroStyle::palette(scheme));
        window.setAutoFillBackground(true);
        auto* area = new QWidget(&window);
        (new QHBoxLayout(&window))->addWidget(area);
        // The accent area is painted in the accent and marked with setLiesOnAccent, so the ring
        // has to stand out against a coloured background.
        if (onAccent) {
            QPalette accent = window.palette();
            accent.setColor(QPalette::Window, LumaroStyle::accent());
            area->setPalette(accent);
            area->setAutoFillBackground(true);
            LumaroStyle::setLiesOnAccent(area, true);
        }
        auto* layout = new QHBoxLayout(area);
        layout->setContentsMargins(40, 40, 40, 40);
        auto* before = new LumaroButton(QStringLiteral("Cancel"), LumaroButtonVariant::secondary, 80);
        LumaroKitButton* button = makeButton(kind);
        layout->addWidget(before);
        layout->addWidget(button);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // Mouse focus on the button before, then Tab, gives the tested button keyboard focus, the
        // case that shows the ring.
        before->setFocus(Qt::MouseFocusReason);
        QTest::keyClick(before, Qt::Key_Tab);
        QVERIFY(button->showsFocusRing());

        // Sampled on the top edge of the ring's shape, at its middle: the ring just inside the
        // edge, the window just outside it, and the lining just inside the ring.
        const QImage image = window.grab().toImage();
        auto* player = qobject_cast<LumaroPlayerControlButton*>(button);
        // Player controls ring their hover capsule, and the other kinds ring their frame.
        const QRectF shape = player ? player->hoverRect() : button->frameRect();
        // The top-middle point of that shape in window coordinates, with the top rounded down to a
        // whole pixel row.
        const QPoint top = button->mapTo(&window, QPoint(int(shape.center().x()), int(std::floor(shape.top()))));
        const QColor ring = image.pixelColor(top + QPoint(0, 1));
        const QColor outside = image.pixelColor(top + QPoint(0, -2));
        const QColor inside = image.pixelColor(top + QPoint(0, 3));
        // The ring must reach at least 3:1 contrast against both the window just outside it and
        // the lining just inside it.
        const double againstOutside = LumaroStyle::contrastRatio(ring, outside);
        const double againstInside = LumaroStyle::contrastRatio(ring, inside);
        QVERIFY2(againstOutside >= 3.0, qPrintable(QString::number(againstOutside)));
        QVERIFY2(againstInside >= 3.0, qPrintable(QString::number(againstInside)));
    }

    void roundButtonsCarryTheirHoverTip()
    {
        auto* button = new LumaroToolbarCircleButton(QStringLiteral("New Project"), QStringLiteral("plus"));
        Host host(button);
        // The presenter is shared by every button, so it is hidden at the end so that no tip stays
        // shown for later tests.
        auto& tip = LumaroHoverTipPresenter::shared();
        QTest::mouseMove(button, button->frameRect().center().toPoint());
        QTRY_VERIFY(tip.isShown());
        QCOMPARE(tip.title(), QStringLiteral("New Project"));
        // Above the visible circle, not above the shadow's room.
        const QPoint circleTop = button->mapToGlobal(button->frameRect().topLeft().toPoint());
        // QRect::bottom is one less than top plus height, so bottom + 1 is the tip's lower edge,
        // and that edge plus the anchor gap lands on the circle's top.
        QCOMPARE(tip.tipGeometry().bottom() + 1 + HoverTipMetrics::anchorGap, circleTop.y());
        tip.hide();
    }
};

// Provides main, creating the QApplication that the shown buttons need.
QTEST_MAIN(TestKitButtons)
#include "tst_kitbuttons.moc"
