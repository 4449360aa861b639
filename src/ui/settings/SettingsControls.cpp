/*
 * Draws three hand-painted settings controls and supplies a helper for plain-text labels. Each
 * control's look comes from a pure function of its state (checkboxVisual,
 * providerActionIconVisual), so painting only reads a value. The check box blends its resting look
 * into its hovered look by an animated hover progress. The provider icon button gets its visual
 * through the kit button's paint setup. The language button tests hover against its capsule only
 * and takes a menu-open flag from its owner. Leave and hide events clear the hover flags, so a
 * control does not stay lit after the pointer has gone.
 */
#include "ui/settings/SettingsControls.h"

#include "ui/kit/GlassSurface.h"
#include "ui/kit/Icons.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHoverEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <cmath>

namespace lumaro {

QLabel* settingsLabel(const QString& text, TextStyle style, QFont::Weight weight, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // Plain-text format keeps markup characters in a localized string from being read as rich
    // text.
    label->setTextFormat(Qt::PlainText);
    label->setFont(LumaroStyle::font(style, weight));
    QPalette palette = label->palette();
    // The colour goes into the WindowText role, which QLabel uses for its text, so the label keeps
    // this colour whatever palette its parent has.
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

namespace {

// Shorthand for the kit's opacity helper, used for every tinted colour below.
QColor alpha(QColor color, double factor)
{
    return LumaroStyle::withOpacity(std::move(color), factor);
}

// Interpolates two looks by t and returns an end unchanged outside (0, 1). Fields that cannot
// blend, such as showsCheckmark, come from the nearer end: at t = 0.4 they come from a, and at t =
// 0.5 from b.
CheckboxVisual mixCheckboxVisual(const CheckboxVisual& a, const CheckboxVisual& b, double t)
{
    if (t <= 0)
        return a;
    if (t >= 1)
        return b;
    CheckboxVisual v = t < 0.5 ? a : b;
    v.fill = LumaroStyle::mixed(a.fill, b.fill, t);
    v.border = LumaroStyle::mixed(a.border, b.border, t);
    // Linear: a 1-pixel border blending towards 1.5 gives 1.25 at t = 0.5.
    v.borderWidth = a.borderWidth + (b.borderWidth - a.borderWidth) * t;
    // A glow with no alpha is replaced by the other glow's colour at zero alpha. The blend then
    // only fades that colour in or out, instead of drifting towards the black components of
    // Qt::transparent.
    v.glow = LumaroStyle::mixed(a.glow.alpha() ? a.glow : QColor(b.glow.red(), b.glow.green(), b.glow.blue(), 0),
        b.glow.alpha() ? b.glow : QColor(a.glow.red(), a.glow.green(), a.glow.blue(), 0), t);
    return v;
}

} // namespace

// ---- Check box ----

CheckboxVisual checkboxVisual(bool on, bool enabled, bool hovered, ColorScheme scheme)
{
    const QColor primary = LumaroStyle::primaryText(scheme);
    // Hover counts only while enabled. The branches run checked-and-hovered, checked, hovered,
    // enabled, disabled, so a checked box takes one of the first two whether or not it is enabled.
    const bool hover = enabled && hovered;
    CheckboxVisual v;
    v.showsCheckmark = on;
    // Checked and hovered: a slightly translucent accent fill, a white 1.5-pixel border and a
    // faint accent glow.
    if (on && hover) {
        v.fill = alpha(LumaroStyle::accent(), 0.94);
        v.border = QColor::fromRgbF(1, 1, 1, 0.72f);
        v.borderWidth = 1.5;
        v.glow = alpha(LumaroStyle::accent(), 0.28);
    } else if (on) {
        v.fill = LumaroStyle::accent();
        v.border = LumaroStyle::accent();
    } else if (hover) {
        v.fill = alpha(LumaroStyle::selectedRow(scheme), 0.34);
        v.border = alpha(LumaroStyle::accent(), 0.62);
        v.borderWidth = 1.5;
        v.glow = alpha(LumaroStyle::selectedRow(scheme), 0.34);
    } else if (enabled) {
        v.fill = LumaroStyle::surface(scheme); // the control background
        v.border = alpha(primary, 0.28);
    } else {
        v.fill = alpha(LumaroStyle::secondaryText(scheme), 0.14);
        v.border = alpha(primary, 0.12);
    }
    return v;
}

LumaroCheckboxToggle::LumaroCheckboxToggle(const QString& label, QWidget* parent)
    : QAbstractButton(parent)
    , m_hoverAnimation(new QVariantAnimation(this))
{
    m_hoverAnimation->setDuration(LumaroStyle::hoverAnimationMs);
    m_hoverAnimation->setEasingCurve(QEasingCurve::OutCubic);
    // The toggle owns the animation. Each step stores the progress and repaints, and paintEvent
    // blends the resting and hovered looks by that progress.
    connect(m_hoverAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_hoverProgress = value.toDouble();
        update();
    });
    // Checkable makes each click flip isChecked(), which decides the fill and the checkmark.
    setCheckable(true);
    setText(label);
    setAccessibleName(label);
    // WA_Hover makes Qt send HoverEnter and HoverLeave, which event() turns into hover changes.
    setAttribute(Qt::WA_Hover);
    // Tab focus only: a click does not take focus, so the focus ring appears only through keyboard
    // navigation.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

CheckboxVisual LumaroCheckboxToggle::currentVisual() const
{
    return checkboxVisual(isChecked(), isEnabled(), m_hovered, LumaroStyle::colorScheme(this));
}

QSize LumaroCheckboxToggle::sizeHint() const
{
    const QFontMetricsF fm(LumaroStyle::font(TextStyle::body));
    // Width is the box, the gap and the label's advance, plus 4 pixels of room; an 80-pixel label
    // gives ceil(18 + 7 + 80) + 4 = 109. Height is the larger of the box plus 4 and the body
    // font's line height.
    return QSize(int(std::ceil(boxSide + spacing + fm.horizontalAdvance(text()))) + 4,
        std::max(boxSide + 4, int(std::ceil(fm.height()))));
}

void LumaroCheckboxToggle::setHovered(bool hovered)
{
    // Same state is ignored, so a HoverEnter that follows Enter does not restart the animation.
    if (hovered == m_hovered)
        return;
    m_hovered = hovered;
    m_hoverAnimation->stop();
    // Starting from the current progress, not from 0 or 1, lets a reversed hover continue
    // mid-fade: leaving at 0.6 animates from 0.6 to 0.
    m_hoverAnimation->setStartValue(m_hoverProgress);
    m_hoverAnimation->setEndValue(hovered ? 1.0 : 0.0);
    m_hoverAnimation->start();
}

bool LumaroCheckboxToggle::event(QEvent* e)
{
    switch (e->type()) {
    case QEvent::Enter:
    case QEvent::HoverEnter:
        // Passing isEnabled() instead of true keeps a disabled toggle from gaining hover when the
        // pointer enters.
        setHovered(isEnabled());
        break;
    case QEvent::Leave:
    case QEvent::HoverLeave:
    // Hide also clears hover, so a toggle shown again does not start out lit.
    case QEvent::Hide:
        setHovered(false);
        break;
    default:
        break;
    }
    return QAbstractButton::event(e);
}

void LumaroCheckboxToggle::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::EnabledChange && !isEnabled()) {
        // Disabled: the hover look goes at once.
        m_hovered = false;
        m_hoverAnimation->stop();
        // Only the disabling direction is handled here; after re-enabling, hover returns with the
        // next Enter.
        m_hoverProgress = 0;
        update();
    }
    QAbstractButton::changeEvent(e);
}

void LumaroCheckboxToggle::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ColorScheme scheme = LumaroStyle::colorScheme(this);
    // Both ends of the blend are computed on every paint from the live checked and enabled state.
    // A checked change while hovered therefore shows at once, and only hover eases.
    const CheckboxVisual rest = checkboxVisual(isChecked(), isEnabled(), false, scheme);
    const CheckboxVisual hover = checkboxVisual(isChecked(), isEnabled(), true, scheme);
    const CheckboxVisual v = mixCheckboxVisual(rest, hover, m_hoverProgress);
    // The box sits 2 pixels from the left and is centred vertically; in a 24-pixel-high toggle its
    // top is (24 - 18) / 2 = 3.
    const QRectF box(2, (height() - boxSide) / 2.0, boxSide, boxSide);
    const GlassShape shape = GlassShape::rounded(5);
    // The glow is skipped when the blended glow has no alpha, which is the case for every look at
    // rest.
    if (v.glow.alpha() > 0)
        paintCachedShadow(painter, box, shape, GlassShadowSpec { 3, 0, v.glow });
    const QPainterPath path = glassShapePath(box, shape);
    painter.fillPath(path, v.fill);
    // The stroke runs on a path inset by half its width, so the whole border lies inside the box.
    // For a 1.5-pixel border the inset is 0.75, and the radius shrinks to 4.25 to stay concentric.
    const double inset = v.borderWidth / 2;
    painter.setPen(QPen(v.border, v.borderWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(glassShapePath(box.adjusted(inset, inset, -inset, -inset), GlassShape::rounded(5 - inset)));
    if (v.showsCheckmark)
        LumaroIcons::paint(painter, LumaroIcons::boxAround(box.center(), 12), QStringLiteral("checkmark"), Qt::white);

    painter.setFont(LumaroStyle::font(TextStyle::body));
    painter.setPen(isEnabled() ? LumaroStyle::primaryText(scheme) : LumaroStyle::secondaryText(scheme));
    // The label takes the width from 7 pixels past the box to the right edge.
    const QRectF textRect(box.right() + spacing, 0, width() - box.right() - spacing, height());
    painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, text());
    if (hasFocus())
        LumaroStyle::paintFocusRing(painter, box.adjusted(-2, -2, 2, 2), 6);
}

// ---- Provider action button ----

ButtonVisual providerActionIconVisual(const ButtonState& s)
{
    // The symbol is always in the accent colour. Hover adds a 12 % accent fill and an 18 % accent
    // glow, and the glow has radius 6 only while not pressed.
    const bool hovered = s.enabled && s.hovered;
    ButtonVisual v;
    v.foreground = LumaroStyle::accent();
    v.hoverFill = hovered ? alpha(LumaroStyle::accent(), 0.12) : QColor(Qt::transparent);
    v.shadowColor = hovered ? alpha(LumaroStyle::accent(), 0.18) : QColor(Qt::transparent);
    v.shadowRadius = hovered && !s.pressed ? 6 : 0;
    // Disabled 0.34 wins over pressed 0.72 for opacity. For scale, pressed shrinks to 0.94 even
    // while hovered, and hover alone grows to 1.04.
    v.opacity = !s.enabled ? 0.34 : s.pressed ? 0.72 : 1.0;
    v.scale = s.pressed ? 0.94 : hovered ? 1.04 : 1.0;
    return v;
}

AIProviderActionIconButton::AIProviderActionIconButton(
    const QString& title, const QString& systemImage, bool destructive, QWidget* parent)
    : LumaroKitButton(parent)
    , m_title(title)
    , m_systemImage(systemImage)
    , m_destructive(destructive)
{
    // 4-pixel margins on every side leave room outside the 26-pixel frame for the hover scale and
    // glow; sizeHint adds them back, giving 34 x 34.
    setFrameMargins(QMargins(room, room, room, room));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(title);
    attachHoverTip(title, LumaroHoverTipPlacement::above);
}

QSize AIProviderActionIconButton::sizeHint() const
{
    return QSize(frameSide, frameSide).grownBy(frameMargins());
}

// The kit button asks for its visual here. The colour scheme is ignored because every colour
// derives from the accent.
ButtonVisual AIProviderActionIconButton::visualFor(const ButtonState& state, ColorScheme) const
{
    return providerActionIconVisual(state);
}

void AIProviderActionIconButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // beginPaint is the kit button's and returns the visual for the current state, which supplies
    // the fill, glow and symbol colour below.
    const ButtonVisual v = beginPaint(painter);
    const QRectF frame = frameRect();
    const GlassShape shape = GlassShape::rounded(6);
    // Needs both a visible colour and a radius, so a pressed, hovered button (radius 0) draws no
    // glow.
    if (v.shadowColor.alpha() > 0 && v.shadowRadius > 0)
        paintCachedShadow(painter, frame, shape, GlassShadowSpec { v.shadowRadius, 0, v.shadowColor });
    painter.fillPath(glassShapePath(frame, shape), v.hoverFill);
    // The symbol name goes straight to the icon painter, in a 16-pixel box around the frame
    // centre.
    LumaroIcons::paint(painter, LumaroIcons::boxAround(frame.center(), 16), m_systemImage, v.foreground);
    paintFocusRing(painter, shape);
}

// ---- Language menu button ----

LanguageMenuButton::LanguageMenuButton(const QString& languageName, QWidget* parent)
    : QAbstractButton(parent)
{
    setText(languageName);
    // WA_Hover supplies the HoverMove events that event() tests against the capsule.
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void LanguageMenuButton::setMenuOpen(bool open)
{
    // The owning view sets this as its popup opens and closes; only the capsule fill depends on
    // it.
    m_menuOpen = open;
    update();
}

QSize LanguageMenuButton::sizeHint() const
{
    const QFontMetricsF fm(LumaroStyle::font(TextStyle::callout));
    // Capsule width is 12 padding, the name, a 10 gap, the chevron box and 12 padding; a 60-pixel
    // name gives 94 plus the chevron box. The hint then adds the 22-pixel lead-in.
    const double capsule = 12 + fm.horizontalAdvance(text()) + 10 + LumaroIcons::boxForFontSize(12) + 12;
    return QSize(leadingSpace + int(std::ceil(capsule)), capsuleHeight);
}

QRectF LanguageMenuButton::capsuleRect() const
{
    // The capsule fills the width after the lead-in and is centred vertically. hitButton also
    // tests this rect, so the lead-in takes no clicks.
    return QRectF(leadingSpace, (height() - capsuleHeight) / 2.0, width() - leadingSpace, capsuleHeight);
}

QColor LanguageMenuButton::capsuleFill() const
{
    const ColorScheme scheme = LumaroStyle::colorScheme(this);
    // While the menu is open the hover tint is suppressed, and the capsule shows the card colour
    // even under the pointer.
    if (m_hovered && !m_menuOpen)
        return SettingsLayout::languageMenuHoverBackground(scheme);
    return SettingsLayout::cardBackground(scheme);
}

bool LanguageMenuButton::event(QEvent* e)
{
    switch (e->type()) {
    case QEvent::HoverEnter:
    case QEvent::HoverMove: {
        // Hover means inside the capsule, not merely inside the widget, so moving through the
        // lead-in clears it; a repaint happens only on a change.
        const bool inside = capsuleRect().contains(static_cast<QHoverEvent*>(e)->position());
        if (inside != m_hovered) {
            m_hovered = inside;
            update();
        }
        break;
    }
    case QEvent::HoverLeave:
    case QEvent::Leave:
    case QEvent::Hide:
        m_hovered = false;
        update();
        break;
    default:
        break;
    }
    return QAbstractButton::event(e);
}

void LanguageMenuButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ColorScheme scheme = LumaroStyle::colorScheme(this);
    const QRectF capsule = capsuleRect();
    const GlassShape shape = GlassShape::rounded(14);
    painter.fillPath(glassShapePath(capsule, shape), capsuleFill());
    // Content runs 12 pixels in from each end. The name gets what is left after the chevron box
    // and a 10-pixel gap, and is elided at the right when longer.
    const QRectF inner = capsule.adjusted(12, 0, -12, 0);
    const double chevron = LumaroIcons::boxForFontSize(12);
    painter.setFont(LumaroStyle::font(TextStyle::callout));
    painter.setPen(LumaroStyle::primaryText(scheme));
    const QRectF textRect(inner.left(), inner.top(), inner.width() - chevron - 10, inner.height());
    const QString shown = QFontMetricsF(painter.font()).elidedText(text(), Qt::ElideRight, textRect.width());
    painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, shown);
    // The chevron is right-aligned in the inner area and centred vertically.
    LumaroIcons::paint(painter, QRectF(inner.right() - chevron, inner.center().y() - chevron / 2, chevron, chevron),
        QStringLiteral("chevron.up.chevron.down"), LumaroStyle::secondaryText(scheme));
    if (hasFocus())
        LumaroStyle::paintFocusRing(painter, capsule, 14);
}

} // namespace lumaro
