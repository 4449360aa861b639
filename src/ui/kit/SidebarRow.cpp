/*
 * Implements the library sidebar row: static style helpers turn selection, hover and colour scheme
 * into colours, and a size plus measured text widths into symbol, title and trailing frames. The
 * widget measures its title and trailing text with the style fonts for both its size hint and its
 * painting, so the two always agree. Mouse and keyboard input end in activate, which emits clicked
 * and then runs the action. The press state drives the ButtonAnimator, whose press progress sets
 * the opacity paintEvent draws at.
 */
#include "ui/kit/SidebarRow.h"

#include "ui/kit/ButtonAnimator.h"
#include "ui/kit/Icons.h"
#include "ui/kit/KitAccessibility.h"

#include <QAccessible>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace lumaro {

// Selection is checked first, so a selected row ignores hover. On dark, a selected row uses the
// selected-row colour at 0.9 opacity; on light, it uses the search surface. A hovered row gets a
// faint tint: white at 8% on dark, black at 3.5% on light.
LumaroSidebarRowLook LumaroSidebarRowStyle::look(bool isSelected, bool isHovered, ColorScheme scheme)
{
    const bool dark = scheme == ColorScheme::dark;
    LumaroSidebarRowLook look;
    if (isSelected)
        look.background = dark ? LumaroStyle::withOpacity(LumaroStyle::selectedRow(scheme), 0.9)
                               : LumaroStyle::searchSurface(scheme);
    else if (isHovered)
        look.background = dark ? QColor::fromRgbF(1, 1, 1, 0.08f) : QColor::fromRgbF(0, 0, 0, 0.035f);
    else
        look.background = Qt::transparent;
    look.foreground = isSelected ? LumaroStyle::accent() : LumaroStyle::primaryText(scheme);
    look.trailing = LumaroStyle::secondaryText(scheme);
    return look;
}

// Example: a 200 × 40 row with a title of 100 and trailing text of 20. Left is 16 and right is
// 184, so the symbol spans 16–40 and the title starts at 44. The title limit is 184 − 4 − 8 = 172.
// The trailing text sits at 164 with a width of 20, and the limit drops by 24 to 148. The title
// width is clamp(100, 0, 104) = 100; a title of 150 would get 104 and be elided when painted.
LumaroSidebarRowLayout LumaroSidebarRowStyle::layout(
    const QSizeF& size, double titleWidth, std::optional<double> trailingWidth)
{
    LumaroSidebarRowLayout result;
    const double h = size.height();
    const double left = horizontalPadding;
    const double right = size.width() - horizontalPadding;
    result.symbol = QRectF(left, 0, symbolFrameWidth, h);
    const double titleX = left + symbolFrameWidth + spacing;
    double titleLimit = right - spacing - minimumSpacer;
    if (trailingWidth) {
        const double w = std::max(0.0, *trailingWidth);
        // The trailing frame never starts left of the title's x and is never wider than the room
        // between the title and the right padding, so a very narrow row still gives a valid
        // rectangle.
        result.trailing = QRectF(std::max(titleX, right - w), 0, std::min(w, std::max(0.0, right - titleX)), h);
        titleLimit -= spacing + w;
    }
    // The upper bound is floored at 0, so std::clamp still gets lo ≤ hi when the row is narrower
    // than its fixed parts.
    result.title = QRectF(titleX, 0, std::clamp(titleWidth, 0.0, std::max(0.0, titleLimit - titleX)), h);
    return result;
}

double LumaroSidebarRowStyle::idealWidth(double titleWidth, std::optional<double> trailingWidth)
{
    // Adds up exactly the widths layout reserves, so at this width the title is not cut. For the
    // example in layout: 32 + 24 + 4 + 100 + 4 + 8 + 4 + 20 = 196.
    double w = 2 * horizontalPadding + symbolFrameWidth + spacing + titleWidth + spacing + minimumSpacer;
    if (trailingWidth)
        w += spacing + *trailingWidth;
    return w;
}

QFont LumaroSidebarRowStyle::symbolFont()
{
    return LumaroStyle::systemFont(16);
}

QFont LumaroSidebarRowStyle::titleFont()
{
    return LumaroStyle::systemFont(15);
}

QFont LumaroSidebarRowStyle::trailingFont()
{
    return LumaroStyle::font(TextStyle::caption, QFont::DemiBold);
}

LumaroSidebarRow::LumaroSidebarRow(const QString& title, const QString& systemImage,
    const std::optional<QString>& trailingText, bool isSelected, std::function<void()> action, QWidget* parent)
    : QWidget(parent)
    , m_title(title)
    , m_systemImage(systemImage)
    , m_trailingText(trailingText)
    , m_isSelected(isSelected)
    , m_animator(new ButtonAnimator(this))
{
    installKitAccessibility();
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAction(std::move(action));
    textChanged();
}

void LumaroSidebarRow::setTitle(const QString& title)
{
    m_title = title;
    textChanged();
}

void LumaroSidebarRow::setSystemImage(const QString& systemImage)
{
    m_systemImage = systemImage;
    update();
}

void LumaroSidebarRow::setTrailingText(const std::optional<QString>& trailingText)
{
    m_trailingText = trailingText;
    textChanged();
}

void LumaroSidebarRow::setSelected(bool isSelected)
{
    // Returning early on no change avoids a redundant accessibility event and repaint.
    if (m_isSelected == isSelected)
        return;
    m_isSelected = isSelected;
    // Only the selected flag is marked as changed, so assistive tools re-read just that state.
    QAccessible::State changed;
    changed.selected = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
    update();
}

void LumaroSidebarRow::setAction(std::function<void()> action)
{
    m_action = std::move(action);
    // A row without an action cannot take focus, and any press in progress is dropped so the
    // dimmed look does not stick.
    setFocusPolicy(m_action ? Qt::TabFocus : Qt::NoFocus);
    if (!m_action)
        setPressed(false);
}

void LumaroSidebarRow::textChanged()
{
    // The tooltip and accessible name follow the title. updateGeometry is needed because sizeHint
    // depends on the text.
    setToolTip(m_title);
    setAccessibleName(m_title);
    updateGeometry();
    update();
}

double LumaroSidebarRow::currentOpacity() const
{
    // Blends from 1 to 0.72 as the press progress goes from 0 to 1; at half progress the opacity
    // is 0.86.
    return 1 - (1 - LumaroSidebarRowStyle::pressedOpacity) * m_animator->pressProgress();
}

QSize LumaroSidebarRow::sizeHint() const
{
    const double title = QFontMetricsF(LumaroSidebarRowStyle::titleFont()).horizontalAdvance(m_title);
    std::optional<double> trailing;
    if (m_trailingText)
        trailing = QFontMetricsF(LumaroSidebarRowStyle::trailingFont()).horizontalAdvance(*m_trailingText);
    // Rounds up so the integer hint is never narrower than the ideal width.
    return QSize(
        int(std::ceil(LumaroSidebarRowStyle::idealWidth(title, trailing))), int(LumaroSidebarRowStyle::minimumHeight));
}

QSize LumaroSidebarRow::minimumSizeHint() const
{
    // Only the padding and the symbol frame (56 wide) are required; the title may shrink to
    // nothing and be elided.
    return QSize(int(2 * LumaroSidebarRowStyle::horizontalPadding + LumaroSidebarRowStyle::symbolFrameWidth),
        int(LumaroSidebarRowStyle::minimumHeight));
}

void LumaroSidebarRow::setPressed(bool pressed)
{
    if (m_isPressed == pressed)
        return;
    m_isPressed = pressed;
    m_animator->setPressTarget(pressed);
}

void LumaroSidebarRow::activate()
{
    // The action may replace or delete this row: copy it and emit first.
    auto action = m_action;
    Q_EMIT clicked();
    if (action)
        action();
}

void LumaroSidebarRow::enterEvent(QEnterEvent*)
{
    m_isHovered = true;
    update();
}

void LumaroSidebarRow::leaveEvent(QEvent*)
{
    m_isHovered = false;
    update();
}

void LumaroSidebarRow::mousePressEvent(QMouseEvent* event)
{
    // Ignoring the event lets the parent handle presses on rows without an action and presses of
    // other buttons.
    if (!m_action || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    setPressed(true);
}

void LumaroSidebarRow::mouseMoveEvent(QMouseEvent* event)
{
    // Dragging out of the row releases the pressed look, and dragging back in restores it.
    if (m_action && (event->buttons() & Qt::LeftButton))
        setPressed(rect().contains(event->position().toPoint()));
}

void LumaroSidebarRow::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_action || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // Read before setPressed(false) clears m_isPressed. The action fires only when the press
    // stayed pressed and the release is inside the row.
    const bool fire = m_isPressed && rect().contains(event->position().toPoint());
    setPressed(false);
    if (fire)
        activate();
}

void LumaroSidebarRow::keyPressEvent(QKeyEvent* event)
{
    // The keyboard activates at once, without the press dimming.
    if (m_action
        && (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        activate();
        return;
    }
    QWidget::keyPressEvent(event);
}

void LumaroSidebarRow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Colours come from the colour scheme, so a palette change needs a repaint.
    if (event->type() == QEvent::PaletteChange)
        update();
}

void LumaroSidebarRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(currentOpacity());
    const ColorScheme scheme = LumaroStyle::colorScheme(this);
    const auto look = LumaroSidebarRowStyle::look(m_isSelected, m_isHovered, scheme);
    // A fully transparent background is skipped instead of being filled.
    if (look.background.alpha() > 0) {
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), LumaroSidebarRowStyle::cornerRadius, LumaroSidebarRowStyle::cornerRadius);
        painter.fillPath(path, look.background);
    }
    const QFontMetricsF titleMetrics(LumaroSidebarRowStyle::titleFont());
    const QFontMetricsF trailingMetrics(LumaroSidebarRowStyle::trailingFont());
    std::optional<double> trailingWidth;
    if (m_trailingText)
        trailingWidth = trailingMetrics.horizontalAdvance(*m_trailingText);
    const auto layout = LumaroSidebarRowStyle::layout(size(), titleMetrics.horizontalAdvance(m_title), trailingWidth);

    // The icon is drawn in a 16-point box centred in the 24-wide symbol frame.
    LumaroIcons::paint(painter, LumaroIcons::boxAround(layout.symbol.center(), 16), m_systemImage, look.foreground);

    painter.setFont(LumaroSidebarRowStyle::titleFont());
    painter.setPen(look.foreground);
    // On the baseline of the title font itself: a line of Chinese or Japanese takes the taller
    // line of its fallback font, and centring that line set it lower than the icon.
    const double baseline
        = layout.title.center().y() + (titleMetrics.ascent() - titleMetrics.descent()) / 2;
    painter.drawText(QPointF(layout.title.left(), baseline),
        titleMetrics.elidedText(m_title, Qt::ElideRight, layout.title.width() + 0.5));
    if (m_trailingText) {
        painter.setFont(LumaroSidebarRowStyle::trailingFont());
        painter.setPen(look.trailing);
        painter.drawText(layout.trailing, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine,
            trailingMetrics.elidedText(*m_trailingText, Qt::ElideRight, layout.trailing.width() + 0.5));
    }
    // The ring shows only when the focus came from the keyboard; focusInEvent sets that flag.
    if (hasFocus() && m_showsFocusRing)
        LumaroStyle::paintFocusRing(painter, QRectF(rect()), LumaroSidebarRowStyle::cornerRadius);
}

// The ring shows only when the keyboard brought the focus here.
void LumaroSidebarRow::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    m_showsFocusRing = LumaroStyle::isTabFocus(event->reason());
    update();
}

void LumaroSidebarRow::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    // Clearing the flag means a later focus by mouse won't show a stale ring.
    m_showsFocusRing = false;
    update();
}

} // namespace lumaro
