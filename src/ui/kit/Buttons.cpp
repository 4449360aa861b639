/*
 * Paints the kit's push buttons and icon buttons. Free functions turn a ButtonState (enabled,
 * hovered, pressed) and a colour scheme into a ButtonVisual for each control kind. LumaroKitButton
 * tracks hover and passes hover and press targets to its ButtonAnimator. On each paint it blends
 * the rest, hovered and pressed visuals by the animator's progress, then scales and fades the
 * painter about the frame's centre. Subclasses supply visualFor, a size hint and a paintEvent that
 * begins with beginPaint and ends with the focus ring. Frame margins leave room outside the drawn
 * frame for hover growth, shadows and glow.
 */
#include "ui/kit/Buttons.h"

#include "ui/kit/ButtonAnimator.h"
#include "ui/kit/GlassSurface.h"
#include "ui/kit/Icons.h"
#include "ui/kit/KeyboardAccess.h"
#include "ui/kit/KitAccessibility.h"

#include <QEvent>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace lumaro {

namespace {

QColor mixColor(const QColor& a, const QColor& b, double t)
{
    // A t at or beyond either end returns that endpoint unchanged, so t is in effect clamped to
    // [0, 1].
    if (t <= 0)
        return a;
    if (t >= 1)
        return b;
    // Blend premultiplied, so that a clear colour fades without a grey fringe.
    const double aa = a.alphaF(), ba = b.alphaF();
    const double alpha = aa + (ba - aa) * t;
    // Both ends fully clear: returning here avoids dividing by a zero alpha below.
    if (alpha <= 0)
        return QColor(Qt::transparent);
    // Take clear to white at 0.22 alpha, with t 0.5: alpha is 0.11 and red is (0 + (0.22 − 0) ×
    // 0.5) / 0.11 = 1, so the colour stays pure white instead of darkening toward clear's black
    // channels.
    auto ch = [&](double x, double y) { return std::clamp((x * aa + (y * ba - x * aa) * t) / alpha, 0.0, 1.0); };
    return QColor::fromRgbF(float(ch(a.redF(), b.redF())), float(ch(a.greenF(), b.greenF())),
        float(ch(a.blueF(), b.blueF())), float(alpha));
}

double mixValue(double a, double b, double t)
{
    // Linear and unclamped: from 1 to 0.98 at t 0.5 gives 0.99.
    return a + (b - a) * t;
}

bool effectiveHover(const ButtonState& s)
{
    // A pressed or disabled control never shows the hover look, even while the pointer is over it.
    return s.hovered && s.enabled && !s.pressed;
}

QColor clear()
{
    return QColor(Qt::transparent);
}

QColor whiteA(double a)
{
    return QColor::fromRgbF(1, 1, 1, float(a));
}
QColor blackA(double a)
{
    return QColor::fromRgbF(0, 0, 0, float(a));
}

double pressOpacity(const ButtonState& s, double disabled, double pressed)
{
    // Disabled takes precedence over pressed: a disabled, pressed control gets the disabled
    // opacity.
    if (!s.enabled)
        return disabled;
    return s.pressed ? pressed : 1.0;
}

double pressScale(const ButtonState& s, double pressed, double hovered)
{
    // Pressed takes precedence over hover; the hover scale applies only when effectiveHover holds,
    // otherwise the scale is 1.
    if (s.pressed)
        return pressed;
    return effectiveHover(s) ? hovered : 1.0;
}

// The shadow a control casts when fully hovered, faded by how far the look has come.
void paintFadingShadow(
    QPainter& painter, const QRectF& rect, const GlassShape& shape, const ButtonVisual& now, const ButtonVisual& full)
{
    // Nothing is drawn when either look has no shadow colour or the full look has no radius. This
    // also keeps the alpha ratio below from dividing by zero.
    if (now.shadowColor.alpha() == 0 || full.shadowColor.alpha() == 0 || full.shadowRadius <= 0)
        return;
    painter.save();
    // The shadow is always drawn with the full hover radius and offset; only its strength follows
    // the blend. For example, a current alpha of 0.05 against a full alpha of 0.1 paints it at
    // half opacity.
    painter.setOpacity(painter.opacity() * std::min(1.0, double(now.shadowColor.alphaF()) / full.shadowColor.alphaF()));
    paintCachedShadow(painter, rect, shape, GlassShadowSpec { full.shadowRadius, full.shadowY, full.shadowColor });
    painter.restore();
}

void strokeInside(QPainter& painter, const QRectF& rect, const GlassShape& shape, const QColor& color)
{
    if (color.alpha() == 0)
        return;
    QPen pen(color, 1.0);
    pen.setMiterLimit(10);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Inset by half a pixel, so the 1 px pen lies wholly inside rect instead of straddling its
    // edge.
    painter.drawPath(glassShapePath(rect.adjusted(0.5, 0.5, -0.5, -0.5), shape));
}

} // namespace

ButtonVisual mixVisual(const ButtonVisual& a, const ButtonVisual& b, double t)
{
    // Colours blend premultiplied through mixColor and numbers blend linearly. At t 0 or 1 the
    // colours are exactly the endpoints.
    ButtonVisual v;
    v.fill = mixColor(a.fill, b.fill, t);
    v.hoverFill = mixColor(a.hoverFill, b.hoverFill, t);
    v.stroke = mixColor(a.stroke, b.stroke, t);
    v.foreground = mixColor(a.foreground, b.foreground, t);
    v.shadowColor = mixColor(a.shadowColor, b.shadowColor, t);
    v.shadowRadius = mixValue(a.shadowRadius, b.shadowRadius, t);
    v.shadowY = mixValue(a.shadowY, b.shadowY, t);
    v.opacity = mixValue(a.opacity, b.opacity, t);
    v.scale = mixValue(a.scale, b.scale, t);
    return v;
}

ButtonVisual lumaroButtonVisual(LumaroButtonVariant variant, const ButtonState& s, ColorScheme scheme)
{
    // Primary buttons sit on the accent colour and hover with a white wash and a white edge.
    // Others sit on the surface colour with a hairline edge at rest and an accent-tinted edge on
    // hover.
    const bool hovered = effectiveHover(s);
    const bool primary = variant == LumaroButtonVariant::primary;
    ButtonVisual v;
    v.fill = primary ? LumaroStyle::accent() : LumaroStyle::surface(scheme);
    v.foreground = primary ? LumaroStyle::onAccent() : LumaroStyle::primaryText(scheme);
    if (primary) {
        v.hoverFill = hovered ? whiteA(0.22) : clear();
        v.stroke = hovered ? whiteA(0.38) : clear();
    } else {
        v.hoverFill = hovered ? LumaroStyle::withOpacity(LumaroStyle::selectedRow(scheme), 0.34) : clear();
        v.stroke = hovered ? LumaroStyle::withOpacity(LumaroStyle::accent(), 0.46) : LumaroStyle::hairline(scheme);
    }
    // Disabled dims to 0.46 and pressed to 0.68; pressed shrinks to 0.98 and hover grows to the
    // shared hover scale.
    v.opacity = pressOpacity(s, 0.46, 0.68);
    v.scale = pressScale(s, 0.98, LumaroButtonMetrics::hoverScale);
    return v;
}

ButtonVisual circleIconButtonVisual(const ButtonState& s, ColorScheme scheme)
{
    const bool dark = scheme == ColorScheme::dark;
    const bool hovered = effectiveHover(s);
    ButtonVisual v;
    v.fill = dark ? LumaroStyle::toolbarCircleButtonDarkFill() : LumaroStyle::toolbarCircleButtonLightFill();
    if (hovered)
        v.hoverFill
            = dark ? LumaroStyle::toolbarCircleButtonDarkHoverFill() : LumaroStyle::toolbarCircleButtonLightHoverFill();
    v.stroke = dark ? whiteA(0.18) : blackA(0.08);
    v.foreground = LumaroStyle::primaryText(scheme);
    // Shadow fields are set only for the hovered look, which paintFadingShadow uses as its
    // full-strength reference.
    if (hovered) {
        v.shadowColor = blackA(dark ? 0.28 : 0.1);
        v.shadowRadius = 5;
        v.shadowY = 2;
    }
    v.opacity = pressOpacity(s, 0.34, 0.78);
    v.scale = pressScale(s, 0.96, 1.02);
    return v;
}

ButtonVisual closeButtonVisual(const ButtonState& s, ColorScheme scheme)
{
    const bool hovered = effectiveHover(s);
    ButtonVisual v;
    // Fill and stroke are left as ButtonVisual's defaults. On hover the glyph turns accent over a
    // selected-row tint, with a faint accent glow.
    v.foreground = hovered ? LumaroStyle::accent() : LumaroStyle::mutedStrong(scheme);
    if (hovered) {
        v.hoverFill = LumaroStyle::withOpacity(LumaroStyle::selectedRow(scheme), 0.34);
        v.shadowColor = LumaroStyle::withOpacity(LumaroStyle::accent(), 0.14);
        v.shadowRadius = 5;
    }
    v.opacity = pressOpacity(s, 0.34, 0.72);
    v.scale = pressScale(s, 0.94, 1.05);
    return v;
}

ButtonVisual glassButtonVisual(const ButtonState& s, ColorScheme scheme)
{
    // The glass body itself is painted by paintGlassSurface, so this visual supplies only the
    // hover wash, a glow of the same colour, the text colour, the opacity and the scale.
    const bool hovered = effectiveHover(s);
    ButtonVisual v;
    v.foreground = LumaroStyle::primaryText(scheme);
    if (hovered) {
        v.hoverFill = LumaroStyle::glassControlHover();
        v.shadowColor = LumaroStyle::glassControlHover();
        v.shadowRadius = 8;
    }
    // Pressing does not dim it.
    v.opacity = s.enabled ? 1.0 : 0.34;
    v.scale = pressScale(s, 0.96, 1.02);
    return v;
}

PlayerControlHoverParams playerIconButtonParams(
    double width, double height, std::optional<QSizeF> hoverSize, double hoverOffsetX)
{
    PlayerControlHoverParams p;
    p.pressedScale = 0.92;
    p.pressedOpacity = 0.7;
    // Without hoverSize, the hover capsule matches the control's own frame size.
    p.hoverWidth = hoverSize ? hoverSize->width() : width;
    p.hoverHeight = hoverSize ? hoverSize->height() : height;
    p.hoverOffsetX = hoverOffsetX;
    return p;
}

PlayerControlHoverParams primaryPlayerButtonParams(QSizeF hoverSize, double hoverOffsetX)
{
    PlayerControlHoverParams p;
    p.pressedScale = 0.92;
    p.pressedOpacity = 0.72;
    p.hoverWidth = hoverSize.width();
    p.hoverHeight = hoverSize.height();
    p.hoverOffsetX = hoverOffsetX;
    return p;
}

QRectF playerControlHoverRect(const QRectF& control, const PlayerControlHoverParams& p)
{
    const QPointF c = control.center();
    // Centred on the control and shifted sideways by hoverOffsetX. For a 30×30 control at the
    // origin with a 40×28 hover and offset 2: x = 15 − 20 + 2 = −3, y = 15 − 14 = 1.
    return QRectF(c.x() - p.hoverWidth / 2 + p.hoverOffsetX, c.y() - p.hoverHeight / 2, p.hoverWidth, p.hoverHeight);
}

bool playerControlIsInteractive(const PlayerControlHoverParams& p, const ButtonState& s)
{
    // Like effectiveHover, but hoverSuppressed also turns the hover look off.
    return s.enabled && !p.hoverSuppressed && s.hovered && !s.pressed;
}

ButtonVisual playerControlVisual(const PlayerControlHoverParams& p, const ButtonState& s, ColorScheme scheme)
{
    const bool dark = scheme == ColorScheme::dark;
    const bool interactive = playerControlIsInteractive(p, s);
    ButtonVisual v;
    v.foreground = LumaroStyle::primaryText(scheme);
    if (interactive) {
        v.hoverFill = dark ? whiteA(0.12) : blackA(0.05);
        v.shadowColor = dark ? whiteA(0.08) : blackA(0.08);
        v.shadowRadius = p.shadowRadius;
    }
    // Pressed scale takes precedence; the hover scale applies only while the control is
    // interactive.
    v.scale = s.pressed ? p.pressedScale : (interactive ? p.hoverScale : 1.0);
    // Disabled opacity takes precedence over pressed opacity.
    v.opacity = !s.enabled ? p.disabledOpacity : (s.pressed ? p.pressedOpacity : 1.0);
    return v;
}

// ---- LumaroKitButton ----

LumaroKitButton::LumaroKitButton(QWidget* parent)
    : QAbstractButton(parent)
{
    installKitAccessibility();
    m_animator = new ButtonAnimator(this);
    // Tab focus only: clicking does not give the button focus.
    setFocusPolicy(Qt::TabFocus);
    // Without this, Qt does not deliver the HoverEnter and HoverLeave events that event() uses to
    // track m_hovered.
    setAttribute(Qt::WA_Hover);
}

LumaroKitButton::~LumaroKitButton() = default;

void LumaroKitButton::setFrameMargins(const QMargins& margins)
{
    // Margins reserve space outside the drawn frame. The hover tip, if any, anchors to the frame
    // rather than the whole widget, and layouts are told the size hint changed.
    m_frameMargins = margins;
    if (m_tip)
        m_tip->setAnchorMargins(margins);
    updateGeometry();
}

QRectF LumaroKitButton::frameRect() const
{
    return QRectF(rect()).marginsRemoved(m_frameMargins.toMarginsF());
}

bool LumaroKitButton::hitButton(const QPoint& pos) const
{
    const QRectF frame = frameRect();
    // With a circular hit area, only presses inside the frame's inscribed circle count; the 0.5
    // measures from each pixel's centre. For a 32×32 frame at (6,6), the centre is (22,22) and r
    // is 16. Pixel (6,22) gives d = (−15.5, 0.5), which is inside. Corner pixel (6,6) gives 480.5
    // > 256, which is outside.
    if (!m_circularHit)
        return frame.contains(pos);
    const double r = std::min(frame.width(), frame.height()) / 2;
    const QPointF d = QPointF(pos) + QPointF(0.5, 0.5) - frame.center();
    return d.x() * d.x() + d.y() * d.y() <= r * r;
}

ButtonState LumaroKitButton::currentState() const
{
    return ButtonState { isEnabled(), m_hovered, isDown() };
}

ButtonVisual LumaroKitButton::currentVisual() const
{
    const ColorScheme scheme = LumaroStyle::colorScheme(this);
    // A disabled control skips blending and shows the disabled look directly; snap has already
    // zeroed its progress.
    if (!isEnabled())
        return visualFor(ButtonState { false, m_hovered, false }, scheme);
    const ButtonVisual rest = visualFor(ButtonState { true, false, false }, scheme);
    const ButtonVisual hovered = visualFor(ButtonState { true, true, false }, scheme);
    const ButtonVisual pressed = visualFor(ButtonState { true, m_hovered, true }, scheme);
    // The rest look is blended toward hovered by hover progress, then that result toward pressed
    // by press progress. With hover 1 and press 0.5, the result is half way from hovered to
    // pressed.
    return mixVisual(mixVisual(rest, hovered, m_animator->hoverProgress()), pressed, m_animator->pressProgress());
}

void LumaroKitButton::syncAnimator()
{
    // Events arrive while the base class is still being built.
    if (!m_animator)
        return;
    // The hover target excludes pressed, so hover fades out while the button is held; the press
    // target requires the button to be enabled.
    m_animator->setHoverTarget(m_hovered && isEnabled() && !isDown());
    m_animator->setPressTarget(isDown() && isEnabled());
}

bool LumaroKitButton::event(QEvent* e)
{
    // Hover is tracked from both Enter/Leave and the WA_Hover events. With m_hoverRequiresEnabled,
    // a disabled control does not become hovered on entry. Hide clears hover, so a button shown
    // again does not keep a stale hover look.
    switch (e->type()) {
    case QEvent::Enter:
    case QEvent::HoverEnter:
        m_hovered = m_hoverRequiresEnabled ? isEnabled() : true;
        break;
    case QEvent::Leave:
    case QEvent::HoverLeave:
    case QEvent::Hide:
        m_hovered = false;
        break;
    default:
        break;
    }
    // The base handler runs first, so isDown already reflects any press or release dispatched by
    // this event before the targets are synced.
    const bool result = QAbstractButton::event(e);
    syncAnimator();
    return result;
}

void LumaroKitButton::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::EnabledChange) {
        // Only controls that ask for it drop hover on disable. Others keep m_hovered, so hover
        // returns on re-enable while the pointer is still over them.
        if (!isEnabled() && m_resetsHoverWhenDisabled)
            m_hovered = false;
        syncAnimator();
        // A disabled control loses its hover and press look at once.
        if (!isEnabled())
            m_animator->snap();
    } else if (e->type() == QEvent::PaletteChange) {
        // Visuals are computed at paint time from the current scheme, so a repaint is enough.
        update();
    }
    QAbstractButton::changeEvent(e);
}

void LumaroKitButton::focusInEvent(QFocusEvent* event)
{
    // m_keyboardFocus records whether this focus came for a reason that shows the ring;
    // paintFocusRing checks the result through showsFocusRing.
    m_keyboardFocus = focusShowsRing(event->reason());
    QAbstractButton::focusInEvent(event);
    update();
}

void LumaroKitButton::focusOutEvent(QFocusEvent* event)
{
    m_keyboardFocus = false;
    QAbstractButton::focusOutEvent(event);
    update();
}

void LumaroKitButton::paintFocusRing(QPainter& painter, const GlassShape& shape) const
{
    paintFocusRing(painter, shape, frameRect());
}

void LumaroKitButton::paintFocusRing(QPainter& painter, const GlassShape& shape, const QRectF& rect) const
{
    if (!showsFocusRing())
        return;
    // At full strength even while the control is dimmed (pressed or fading).
    painter.save();
    painter.setOpacity(1);
    LumaroStyle::paintFocusRing(painter, glassShapePath(rect, shape), this);
    painter.restore();
}

void LumaroKitButton::applyTransform(QPainter& painter, const ButtonVisual& visual) const
{
    // Scales about the frame's centre rather than the widget origin, so a hovered button grows
    // equally on every side into its frame margins. Opacity is set here too, which is why the
    // focus ring resets it.
    const QPointF c = frameRect().center();
    painter.translate(c);
    painter.scale(visual.scale, visual.scale);
    painter.translate(-c);
    painter.setOpacity(visual.opacity);
}

ButtonVisual LumaroKitButton::beginPaint(QPainter& painter)
{
    // Syncing first lets a down or enabled change that no event reported start its animation. The
    // blended visual is returned with transform and opacity already applied, and callers then draw
    // in frame coordinates.
    syncAnimator();
    painter.setRenderHint(QPainter::Antialiasing);
    const ButtonVisual visual = currentVisual();
    applyTransform(painter, visual);
    return visual;
}

ButtonVisual LumaroKitButton::hoveredVisual() const
{
    // The full hover look, used as the full-strength reference when shadows fade in.
    return visualFor(ButtonState { true, true, false }, LumaroStyle::colorScheme(this));
}

void LumaroKitButton::attachHoverTip(const QString& title, LumaroHoverTipPlacement placement)
{
    // Replaces any earlier tip; the frame margins keep the tip anchored to the drawn frame.
    m_tip = lumaroHoverTip(this, title, placement);
    m_tip->setAnchorMargins(m_frameMargins);
}

// ---- LumaroButton ----

LumaroButton::LumaroButton(const QString& title, LumaroButtonVariant variant, int width, QWidget* parent)
    : LumaroKitButton(parent)
    , m_variant(variant)
    , m_width(width)
{
    setText(title);
    setAccessibleName(title);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Must follow setText, because the hover room depends on the title's width.
    updateHoverRoom();
}

void LumaroButton::updateHoverRoom()
{
    // The hovered capsule grows about its centre; the widget keeps room for it (and its
    // antialiased edge) so neither rounded end is cut.
    const double grow = (LumaroButtonMetrics::hoverScale - 1) / 2;
    const QSize frame = capsuleSize();
    // Each side gets half the growth plus 1 px, rounded up. With a scale of 1.04, grow is 0.02, so
    // a 100×30 capsule gets ceil(3) = 3 and ceil(1.6) = 2.
    const int x = int(std::ceil(frame.width() * grow + 1));
    const int y = int(std::ceil(frame.height() * grow + 1));
    setFrameMargins(QMargins(x, y, x, y));
}

namespace {
constexpr double symbolGap = 6;
}

// The symbol and the title side by side, unclipped.
double LumaroButton::contentWidth() const
{
    const QFont font = LumaroStyle::font(TextStyle::callout, QFont::Medium);
    double width = QFontMetricsF(font).horizontalAdvance(text());
    if (!m_systemImage.isEmpty())
        width += LumaroIcons::boxForFontSize(font.pixelSize()) + symbolGap;
    return width;
}

QSize LumaroButton::capsuleSize() const
{
    const QFontMetricsF fm(LumaroStyle::font(TextStyle::callout, QFont::Medium));
    // The given width is the least: a title that would be cut in it (another language's) widens it.
    const int fits = int(std::ceil(contentWidth() + 2 * LumaroButtonMetrics::horizontalPadding));
    // The widest of 0, the requested width, and the content plus padding on both sides; the 0
    // keeps a negative width from giving a negative size. The height is at least minimumHeight.
    return QSize(std::max({ 0, m_width, fits }),
        std::max(LumaroButtonMetrics::minimumHeight, int(std::ceil(fm.height()))));
}

void LumaroButton::setSystemImage(const QString& systemImage)
{
    m_systemImage = systemImage;
    // A symbol or title change alters the capsule width, so hover room, geometry and painting all
    // follow.
    updateHoverRoom();
    updateGeometry();
    update();
}

void LumaroButton::setTitle(const QString& title)
{
    setText(title);
    setAccessibleName(title);
    updateHoverRoom();
    updateGeometry();
    update();
}

void LumaroButton::setVariant(LumaroButtonVariant variant)
{
    m_variant = variant;
    // The variant changes colours only, not size, so a repaint is enough.
    update();
}

void LumaroButton::setButtonWidth(int width)
{
    m_width = width;
    updateHoverRoom();
    updateGeometry();
    update();
}

QSize LumaroButton::sizeHint() const
{
    // The capsule plus its hover margins.
    return capsuleSize().grownBy(frameMargins());
}

ButtonVisual LumaroButton::visualFor(const ButtonState& state, ColorScheme scheme) const
{
    return lumaroButtonVisual(m_variant, state, scheme);
}

void LumaroButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const ButtonVisual v = beginPaint(painter);
    const QRectF frame = frameRect();
    const GlassShape capsule = GlassShape::capsule();
    const QPainterPath path = glassShapePath(frame, capsule);
    painter.fillPath(path, v.fill);
    // The hover wash is laid over the base fill, so it tints the fill rather than replacing it.
    painter.fillPath(path, v.hoverFill);
    strokeInside(painter, frame, capsule, v.stroke);

    const QFont font = LumaroStyle::font(TextStyle::callout, QFont::Medium);
    painter.setFont(font);
    painter.setPen(v.foreground);
    QRectF textRect
        = frame.adjusted(LumaroButtonMetrics::horizontalPadding, 0, -LumaroButtonMetrics::horizontalPadding, 0);
    if (!m_systemImage.isEmpty()) {
        // The symbol and the title, centred together.
        const double box = LumaroIcons::boxForFontSize(font.pixelSize());
        // Starts the symbol-and-title group centred in the padded area. A group wider than that
        // area starts at the padded left edge, because the min caps it at textRect.width().
        const double left = textRect.center().x() - std::min(contentWidth(), textRect.width()) / 2;
        LumaroIcons::paint(
            painter, QRectF(left, frame.center().y() - box / 2, box, box), m_systemImage, v.foreground);
        textRect.setLeft(left + box + symbolGap);
        // The title takes what remains up to the right padding, never a negative width.
        textRect.setWidth(std::max(0.0, frame.right() - LumaroButtonMetrics::horizontalPadding - textRect.left()));
    }
    // A title that still does not fit is cut with a trailing ellipsis.
    const QString shown = QFontMetricsF(font).elidedText(text(), Qt::ElideRight, textRect.width());
    // On its own, the title is centred; after a symbol, it is left-aligned so it sits right after
    // the symbol.
    painter.drawText(
        textRect, (m_systemImage.isEmpty() ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter) | Qt::TextSingleLine,
        shown);
    paintFocusRing(painter, capsule);
}

// ---- Round icon buttons ----

LumaroCircleIconButton::LumaroCircleIconButton(const QString& title, const QString& systemImage, QPointF iconOffset,
    int frameSide, int symbolSize, LumaroHoverTipPlacement tipPlacement, QWidget* parent)
    : LumaroKitButton(parent)
    , m_title(title)
    , m_systemImage(systemImage)
    , m_iconOffset(iconOffset)
    , m_side(frameSide)
    , m_symbolSize(symbolSize)
{
    // Hover is refused and cleared while disabled, only the circle takes presses, and shadowRoom
    // on every side leaves space for the hover shadow.
    setResetsHoverWhenDisabled(true);
    setHoverRequiresEnabled(true);
    setCircularHitArea(true);
    setFrameMargins(QMargins(shadowRoom, shadowRoom, shadowRoom, shadowRoom));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(title);
    attachHoverTip(title, tipPlacement);
}

void LumaroCircleIconButton::setTitle(const QString& title)
{
    m_title = title;
    setAccessibleName(title);
    // The constructor always attaches a tip, so hoverTip() is set here.
    hoverTip()->setTitle(title);
}

void LumaroCircleIconButton::setSystemImage(const QString& systemImage)
{
    m_systemImage = systemImage;
    update();
}

QSize LumaroCircleIconButton::sizeHint() const
{
    return QSize(m_side, m_side).grownBy(frameMargins());
}

ButtonVisual LumaroCircleIconButton::visualFor(const ButtonState& state, ColorScheme scheme) const
{
    return circleIconButtonVisual(state, scheme);
}

void LumaroCircleIconButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const ButtonVisual v = beginPaint(painter);
    const QRectF frame = frameRect();
    const GlassShape circle = GlassShape::circle();
    // The shadow goes first so that the fill, stroke and icon lie on top of it.
    paintFadingShadow(painter, frame, circle, v, hoveredVisual());
    const QPainterPath path = glassShapePath(frame, circle);
    painter.fillPath(path, v.fill);
    painter.fillPath(path, v.hoverFill);
    strokeInside(painter, frame, circle, v.stroke);
    LumaroIcons::paint(
        painter, LumaroIcons::boxAround(frame.center() + m_iconOffset, m_symbolSize), m_systemImage, v.foreground);
    paintFocusRing(painter, circle);
}

LumaroToolbarCircleButton::LumaroToolbarCircleButton(
    const QString& title, const QString& systemImage, QPointF iconOffset, QWidget* parent)
    : LumaroCircleIconButton(title, systemImage, iconOffset, 32, 15, LumaroHoverTipPlacement::above, parent)
{
}

LumaroBackHoverIconButton::LumaroBackHoverIconButton(
    const QString& title, const QString& systemImage, QPointF iconOffset, QWidget* parent)
    : LumaroCircleIconButton(title, systemImage, iconOffset, 38, 18, LumaroHoverTipPlacement::below, parent)
{
}

// ---- Close button ----

LumaroCloseButton::LumaroCloseButton(const QString& title, int size, int iconSize, QWidget* parent)
    : LumaroCircleIconButton(title, QStringLiteral("xmark"), {}, size, iconSize, LumaroHoverTipPlacement::below, parent)
{
}

ButtonVisual LumaroCloseButton::visualFor(const ButtonState& state, ColorScheme scheme) const
{
    // The close button changes only its colours; the shape, hit area and layout come from
    // LumaroCircleIconButton.
    return closeButtonVisual(state, scheme);
}

// ---- Glass button ----

LumaroGlassButton::LumaroGlassButton(const QString& text, QWidget* parent)
    : LumaroKitButton(parent)
    , m_iconOnly(false)
{
    // A text button is named by its text. An icon-only button gets its accessible name from
    // setTitle.
    setText(text);
    setAccessibleName(text);
    setFrameMargins(QMargins(shadowRoom, shadowRoom, shadowRoom, shadowRoom));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

LumaroGlassButton::LumaroGlassButton(const QString& systemImage, int side, int symbolSize, QWidget* parent)
    : LumaroKitButton(parent)
    , m_iconOnly(true)
    , m_systemImage(systemImage)
    , m_side(side)
    , m_symbolSize(symbolSize)
{
    setFrameMargins(QMargins(shadowRoom, shadowRoom, shadowRoom, shadowRoom));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void LumaroGlassButton::setTitle(const QString& title)
{
    m_title = title;
    // m_title is stored for both kinds, but only an icon-only button uses it as its accessible
    // name.
    if (m_iconOnly)
        setAccessibleName(title);
}

void LumaroGlassButton::setLeadingSymbol(const QString& systemImage)
{
    // An icon-only button keeps its constructor symbol; this setter applies only to text buttons.
    if (m_iconOnly)
        return;
    m_systemImage = systemImage;
    updateGeometry();
    update();
}

namespace {

constexpr double leadingSymbolSpacing = 6;

double leadingSymbolWidth(const QString& systemImage, const QFontMetricsF& fm)
{
    // The symbol is a square as tall as the line, followed by the spacing; with no symbol, the
    // width is 0.
    return systemImage.isEmpty() ? 0 : fm.height() + leadingSymbolSpacing;
}

} // namespace

QSize LumaroGlassButton::sizeHint() const
{
    if (m_iconOnly)
        return QSize(m_side, m_side).grownBy(frameMargins());
    const QFontMetricsF fm(LumaroStyle::font(TextStyle::body));
    // Text width plus any symbol, then the padding, then the shadow room.
    const QSize label(int(std::ceil(fm.horizontalAdvance(text()) + leadingSymbolWidth(m_systemImage, fm))),
        int(std::ceil(fm.height())));
    return label.grownBy(QMargins(horizontalPadding, verticalPadding, horizontalPadding, verticalPadding))
        .grownBy(frameMargins());
}

ButtonVisual LumaroGlassButton::visualFor(const ButtonState& state, ColorScheme scheme) const
{
    return glassButtonVisual(state, scheme);
}

void LumaroGlassButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const ButtonVisual v = beginPaint(painter);
    const QRectF frame = frameRect();
    const GlassShape capsule = GlassShape::capsule();
    GlassSurfaceOptions options;
    options.interactive = true;
    options.shadow = LumaroGlassShadow::control;
    // The glass body is painted first, then the hover glow and wash on top of it.
    paintGlassSurface(painter, frame, capsule, glassSurfaceLook(LumaroStyle::colorScheme(this), options));
    paintFadingShadow(painter, frame, capsule, v, hoveredVisual());
    painter.fillPath(glassShapePath(frame, capsule), v.hoverFill);

    if (m_iconOnly) {
        LumaroIcons::paint(painter, LumaroIcons::boxAround(frame.center(), m_symbolSize), m_systemImage, v.foreground);
    } else if (m_systemImage.isEmpty()) {
        painter.setFont(LumaroStyle::font(TextStyle::body));
        painter.setPen(v.foreground);
        painter.drawText(frame, Qt::AlignCenter | Qt::TextSingleLine, text());
    } else {
        // The symbol and the text centred together.
        const QFont font = LumaroStyle::font(TextStyle::body);
        const QFontMetricsF fm(font);
        const double symbol = fm.height();
        // The width covers symbol, gap and text, so the group is centred as one unit.
        const double width = symbol + leadingSymbolSpacing + fm.horizontalAdvance(text());
        const double left = frame.center().x() - width / 2;
        LumaroIcons::paint(
            painter, QRectF(left, frame.center().y() - symbol / 2, symbol, symbol), m_systemImage, v.foreground);
        painter.setFont(font);
        painter.setPen(v.foreground);
        // The text rectangle starts after the symbol and gap; width − symbol leaves the text width
        // plus the gap.
        painter.drawText(QRectF(left + symbol + leadingSymbolSpacing, frame.top(), width - symbol, frame.height()),
            Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
    }
    paintFocusRing(painter, capsule);
}

// ---- Player controls ----

LumaroPlayerControlButton::LumaroPlayerControlButton(const QString& systemImage, QSizeF frameSize, QSizeF symbolSize,
    const PlayerControlHoverParams& params, QWidget* parent)
    : LumaroKitButton(parent)
    , m_systemImage(systemImage)
    , m_frameSize(frameSize)
    , m_symbolSize(symbolSize)
    , m_params(params)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Needs m_frameSize and m_params, which the initializer list has already set.
    updateRoom();
}

LumaroPlayerControlButton* LumaroPlayerControlButton::iconButton(const QString& systemImage, bool isActive,
    double width, double height, std::optional<QSizeF> hoverSize, double hoverOffsetX, QWidget* parent)
{
    // Every icon button's symbol box is the one for 15 px type, whatever the frame size.
    const double box = LumaroIcons::boxForFontSize(15);
    auto* button = new LumaroPlayerControlButton(systemImage, QSizeF(width, height), QSizeF(box, box),
        playerIconButtonParams(width, height, hoverSize, hoverOffsetX), parent);
    button->setActive(isActive);
    return button;
}

LumaroPlayerControlButton* LumaroPlayerControlButton::primaryButton(
    const QString& systemImage, QSizeF symbolSize, QSizeF hoverSize, double hoverOffsetX, QWidget* parent)
{
    // The symbol size doubles as the frame, so a primary control is exactly as large as its
    // symbol.
    return new LumaroPlayerControlButton(
        systemImage, symbolSize, symbolSize, primaryPlayerButtonParams(hoverSize, hoverOffsetX), parent);
}

void LumaroPlayerControlButton::updateRoom()
{
    // The hover capsule may reach past the frame; the widget holds both plus the faint glow.
    const QRectF frame(QPointF(0, 0), m_frameSize);
    // For a 30×30 frame whose hover rect is (−3, 1, 40, 28), the union spans −3..37 across and
    // 0..30 down. The margins are 6 left, 3 top, 10 right and 3 bottom, each including the 3 px
    // glow.
    const QRectF all = frame.united(playerControlHoverRect(frame, m_params));
    const int glow = 3;
    setFrameMargins(QMargins(int(std::ceil(-all.left())) + glow, int(std::ceil(-all.top())) + glow,
        int(std::ceil(all.right() - frame.right())) + glow, int(std::ceil(all.bottom() - frame.bottom())) + glow));
}

void LumaroPlayerControlButton::setSystemImage(const QString& systemImage)
{
    m_systemImage = systemImage;
    update();
}

void LumaroPlayerControlButton::setTitle(const QString& title)
{
    m_title = title;
    setAccessibleName(title);
}

void LumaroPlayerControlButton::setActive(bool active)
{
    m_active = active;
    update();
}

void LumaroPlayerControlButton::setHoverSuppressed(bool suppressed)
{
    // The visual reads the params at paint time and the size does not depend on this flag, so a
    // repaint is enough.
    m_params.hoverSuppressed = suppressed;
    update();
}

QRectF LumaroPlayerControlButton::hoverRect() const
{
    return playerControlHoverRect(frameRect(), m_params);
}

QSize LumaroPlayerControlButton::sizeHint() const
{
    return QSize(int(std::ceil(m_frameSize.width())), int(std::ceil(m_frameSize.height()))).grownBy(frameMargins());
}

ButtonVisual LumaroPlayerControlButton::visualFor(const ButtonState& state, ColorScheme scheme) const
{
    ButtonVisual v = playerControlVisual(m_params, state, scheme);
    // Active overrides only the glyph colour, in every state including disabled and pressed.
    if (m_active)
        v.foreground = LumaroStyle::accent();
    return v;
}

void LumaroPlayerControlButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const ButtonVisual v = beginPaint(painter);
    const QPointF c = frameRect().center();
    // The symbol is centred on the frame, independent of the hover offset.
    LumaroIcons::paint(painter,
        QRectF(c.x() - m_symbolSize.width() / 2, c.y() - m_symbolSize.height() / 2, m_symbolSize.width(),
            m_symbolSize.height()),
        m_systemImage, v.foreground);
    // The hover capsule lies over the control, as a faint veil.
    const QRectF hover = hoverRect();
    const GlassShape capsule = GlassShape::capsule();
    paintFadingShadow(painter, hover, capsule, v, hoveredVisual());
    painter.fillPath(glassShapePath(hover, capsule), v.hoverFill);
    // Around the hover capsule: the symbol's own frame may be no larger than the symbol.
    paintFocusRing(painter, capsule, hover);
}

} // namespace lumaro
