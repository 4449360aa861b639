/*
 * Sizes and paints the notification card. The message is wrapped by a QTextLayout at the widest
 * the card allows, and LumaroToastStyle::layout turns that wrapped size into the card, symbol and
 * message rectangles. The widget keeps no layout of its own: the size hint, the card rectangle and
 * painting each recompute it from the message, so a new message only needs contentChanged to
 * resize and repaint. The widget is the card grown by the shadow margins. Painting moves to the
 * card's corner so that the card-relative rectangles apply as they are.
 */
#include "ui/kit/Toast.h"

#include "ui/kit/GlassSurface.h"
#include "ui/kit/Icons.h"
#include "ui/kit/KitAccessibility.h"
#include "ui/kit/LineBreaks.h"

#include <QAccessible>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace lumaro {

namespace {

GlassShadowSpec toastShadow()
{
    // One spec serves both the margins reserved around the card and the shadow painted into them,
    // so the two always agree.
    return { 16, 8, QColor::fromRgbF(0, 0, 0, 0.16f) };
}

QTextOption wrapOption()
{
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    return option;
}

// Lays the text out in lines no wider than `width`; returns the used size.
QSizeF layOut(QTextLayout& layout, double width)
{
    layout.setTextOption(wrapOption());
    layout.beginLayout();
    double y = 0;
    double widest = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
        widest = std::max(widest, line.naturalTextWidth());
    }
    layout.endLayout();
    return QSizeF(std::ceil(widest), std::ceil(y));
}

} // namespace

QString LumaroToastStyle::symbol(LumaroNotificationKind kind)
{
    switch (kind) {
    case LumaroNotificationKind::success:
        return QStringLiteral("checkmark.circle.fill");
    case LumaroNotificationKind::warning:
        return QStringLiteral("exclamationmark.triangle.fill");
    case LumaroNotificationKind::error:
        return QStringLiteral("xmark.octagon.fill");
    }
    // Reached only for a value outside the three kinds, and gives an empty symbol name.
    return {};
}

QColor LumaroToastStyle::color(LumaroNotificationKind kind, ColorScheme scheme)
{
    switch (kind) {
    case LumaroNotificationKind::success:
        return LumaroStyle::success(scheme);
    case LumaroNotificationKind::warning:
        return LumaroStyle::warning(scheme);
    case LumaroNotificationKind::error:
        return LumaroStyle::danger(scheme);
    }
    return {};
}

QFont LumaroToastStyle::messageFont()
{
    return LumaroStyle::font(TextStyle::callout, QFont::Medium);
}

double LumaroToastStyle::symbolSize()
{
    return LumaroIcons::boxForFontSize(LumaroStyle::pixelSize(TextStyle::callout));
}

double LumaroToastStyle::messageMaximumWidth()
{
    // With a 20-pixel symbol this is 280 − 24 − 20 − 8 = 228.
    return maximumWidth - 2 * horizontalPadding - symbolSize() - spacing;
}

LumaroToastLayout LumaroToastStyle::layout(const QSizeF& messageSize)
{
    const double symbolSide = symbolSize();
    // Only the width is capped, so the card never exceeds 280 wide. A message taller than the
    // symbol still makes the card taller.
    const double messageWidth = std::clamp(messageSize.width(), 0.0, messageMaximumWidth());
    // The row is as tall as the taller of the symbol and the message, and the shorter one is
    // centred in it. With a 20-pixel symbol and a 40-pixel message, the symbol's top is 10 + 10 =
    // 20 and the message's top is 10.
    const double contentHeight = std::max(symbolSide, messageSize.height());
    LumaroToastLayout result;
    result.card
        = QSizeF(2 * horizontalPadding + symbolSide + spacing + messageWidth, 2 * verticalPadding + contentHeight);
    result.symbol
        = QRectF(horizontalPadding, verticalPadding + (contentHeight - symbolSide) / 2, symbolSide, symbolSide);
    result.message = QRectF(horizontalPadding + symbolSide + spacing,
        verticalPadding + (contentHeight - messageSize.height()) / 2, messageWidth, messageSize.height());
    return result;
}

QSizeF LumaroToastStyle::wrappedTextSize(const QString& text, const QFont& font, double width)
{
    // With an empty message the card holds the symbol alone: 2 × 12 + symbol + 8 wide.
    if (text.isEmpty())
        return QSizeF(0, 0);
    // paintEvent applies the same phrase line breaks, font and width, so the drawn lines are the
    // lines measured here.
    QTextLayout layout(withPhraseLineBreaks(text), font);
    return layOut(layout, width);
}

QMargins LumaroToastStyle::shadowMargins()
{
    return lumaro::shadowMargins(toastShadow());
}

LumaroNotificationToast::LumaroNotificationToast(const QString& message, LumaroNotificationKind kind, QWidget* parent)
    : QWidget(parent)
    , m_message(message)
    , m_kind(kind)
{
    installKitAccessibility();
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Sets the accessible name and the first size from the message.
    contentChanged();
}

void LumaroNotificationToast::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Read out at once, as a message that appears on its own.
    QAccessibleEvent alert(this, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}

void LumaroNotificationToast::setMessage(const QString& message)
{
    m_message = message;
    contentChanged();
}

void LumaroNotificationToast::setKind(LumaroNotificationKind kind)
{
    m_kind = kind;
    // No geometry update is needed, because the kind changes only the symbol and its colour, not
    // the card's size.
    QAccessibleEvent named(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&named);
    update();
}

void LumaroNotificationToast::setOpacity(double opacity)
{
    // At 0 paintEvent draws nothing at all, shadow included.
    m_opacity = std::clamp(opacity, 0.0, 1.0);
    update();
}

void LumaroNotificationToast::contentChanged()
{
    setAccessibleName(m_message);
    // updateGeometry tells any layout that the hint changed. adjustSize then resizes the toast to
    // the new hint at once, for a toast that no layout places.
    updateGeometry();
    adjustSize();
    update();
}

LumaroToastLayout LumaroNotificationToast::currentLayout() const
{
    const QFont font = LumaroToastStyle::messageFont();
    return LumaroToastStyle::layout(
        LumaroToastStyle::wrappedTextSize(m_message, font, LumaroToastStyle::messageMaximumWidth()));
}

QRectF LumaroNotificationToast::cardRect() const
{
    const QMargins m = LumaroToastStyle::shadowMargins();
    // The card sits inside the widget, offset by the shadow's left and top margins.
    return QRectF(QPointF(m.left(), m.top()), currentLayout().card);
}

QSize LumaroNotificationToast::sizeHint() const
{
    const QSizeF card = currentLayout().card;
    // Rounding up keeps a fractional card from being clipped. The margins are then added on all
    // four sides.
    return QSize(int(std::ceil(card.width())), int(std::ceil(card.height())))
        .grownBy(LumaroToastStyle::shadowMargins());
}

void LumaroNotificationToast::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Colours are read from the scheme at paint time, so a repaint is enough to follow a palette
    // change.
    if (event->type() == QEvent::PaletteChange)
        update();
}

void LumaroNotificationToast::paintEvent(QPaintEvent*)
{
    if (m_opacity <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(m_opacity);
    const ColorScheme scheme = LumaroStyle::colorScheme(this);
    const LumaroToastLayout layout = currentLayout();
    const QRectF card = cardRect();
    const GlassShape shape = GlassShape::rounded(LumaroToastStyle::cornerRadius);

    paintCachedShadow(painter, card, shape, toastShadow(), m_opacity >= 1);
    const QPainterPath outline = glassShapePath(card, shape);
    // Nothing blurs what lies behind here, so the material sits on an opaque base to keep the
    // message legible over any content.
    painter.fillPath(outline, LumaroStyle::canvas(scheme));
    painter.fillPath(outline, LumaroStyle::regularMaterial(scheme));
    painter.setPen(QPen(LumaroStyle::hairline(scheme), 1));
    painter.setBrush(Qt::NoBrush);
    // The pen is 1 wide, so its path is inset by half a pixel and its radius reduced to match. The
    // stroke then lies inside the filled outline rather than straddling its edge.
    painter.drawPath(
        glassShapePath(card.adjusted(0.5, 0.5, -0.5, -0.5), GlassShape::rounded(LumaroToastStyle::cornerRadius - 0.5)));

    // From here on, the layout's rectangles, which are relative to the card, are used unchanged.
    painter.translate(card.topLeft());
    LumaroIcons::paint(
        painter, layout.symbol, LumaroToastStyle::symbol(m_kind), LumaroToastStyle::color(m_kind, scheme));
    if (!m_message.isEmpty()) {
        // The text is laid out again at the maximum width, exactly as it was measured. It is drawn
        // from the message rectangle's top left.
        QTextLayout textLayout(withPhraseLineBreaks(m_message), LumaroToastStyle::messageFont());
        layOut(textLayout, LumaroToastStyle::messageMaximumWidth());
        painter.setPen(LumaroStyle::primaryText(scheme));
        textLayout.draw(&painter, layout.message.topLeft());
    }
}

} // namespace lumaro
