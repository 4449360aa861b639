/*
 * Draws the playback bar's speed button and its popup menu. A click emits pressedForMenu and, on a
 * later turn of the event loop, builds a QMenu of QWidgetActions. Each action's row is a
 * SpeedPopupMenuItemView that paints its own hover, keyboard highlight and check mark. Choosing a
 * speed by clicking a row or by triggering an action goes through chooseSpeed, which emits
 * speedChosen. The speed shown on the button changes only through setSelectedSpeed. m_hoverState
 * is told of each press, menu close, choice and hover change, and paint reads it to decide whether
 * to draw the hover fill.
 */
#include "ui/study/SpeedControl.h"

#include "ui/kit/GlassSurface.h"
#include "ui/kit/HoverTip.h"
#include "ui/kit/KeyboardAccess.h"
#include "ui/kit/LumaroStyle.h"
#include "ui/l10n/LumaroLocalization.h"

#include <QFocusEvent>
#include <QMenu>
#include <QScreen>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QWidgetAction>

namespace lumaro {

SpeedPopupMenuItemView::SpeedPopupMenuItemView(
    const QString& title, bool isSelected, std::function<void()> onSelect, QWidget* parent)
    : QWidget(parent)
    , m_title(title)
    , m_selected(isSelected)
    , m_onSelect(std::move(onSelect))
{
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
    // The fixed size matches sizeHint, so every row in the menu has the same popupWidth × 24 box.
    setFixedSize(SpeedControl::popupWidth, 24);
}

QSize SpeedPopupMenuItemView::sizeHint() const
{
    return { SpeedControl::popupWidth, 24 };
}

void SpeedPopupMenuItemView::enterEvent(QEnterEvent*)
{
    m_hovered = true;
    update();
}

void SpeedPopupMenuItemView::leaveEvent(QEvent*)
{
    m_hovered = false;
    m_pressed = false;
    update();
}

// A press only marks the row; the choice waits for the release.
void SpeedPopupMenuItemView::mousePressEvent(QMouseEvent*)
{
    m_pressed = true;
    update();
}

void SpeedPopupMenuItemView::mouseReleaseEvent(QMouseEvent* event)
{
    const bool inside = rect().contains(event->position().toPoint());
    const bool wasPressed = m_pressed;
    m_pressed = false;
    update();
    // The choice fires only when the press and the release were both on this row. Dragging off the
    // row, which clears m_pressed in leaveEvent, selects nothing.
    if (inside && wasPressed && m_onSelect)
        m_onSelect();
}

void SpeedPopupMenuItemView::setHighlighted(bool highlighted)
{
    if (m_highlighted == highlighted)
        return;
    m_highlighted = highlighted;
    update();
}

void SpeedPopupMenuItemView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The fill is inset 5 px on each side and 2 px top and bottom, so highlighted rows look like
    // separate rounded pills.
    const QRectF fill = QRectF(rect()).adjusted(5, 2, -5, -2);
    const bool hovered = m_hovered || m_highlighted;
    if (m_pressed)
        painter.fillPath(
            glassShapePath(fill, GlassShape::rounded(6)), LumaroStyle::withOpacity(LumaroStyle::accent(), 0.86));
    else if (hovered)
        painter.fillPath(glassShapePath(fill, GlassShape::rounded(6)), LumaroStyle::accent());
    const QColor text
        = (hovered || m_pressed) ? QColor(Qt::white) : LumaroStyle::primaryText(LumaroStyle::colorScheme(this));
    painter.setPen(text);
    painter.setFont(font());
    const QFontMetrics metrics(font());
    const int y = (height() - metrics.height()) / 2;
    if (m_selected)
        painter.drawText(QRect(14, y, metrics.horizontalAdvance(QStringLiteral("✓")), metrics.height()),
            Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("✓"));
    // The check mark sits at x 14 and the title starts at x 30. Subtracting 38 leaves an 8 px
    // right margin: a 180 px row gets a 142 px title, with longer titles cut off by an ellipsis.
    const int titleWidth = std::max(0, width() - 30 - 8);
    painter.drawText(QRect(30, y, titleWidth, metrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
        metrics.elidedText(m_title, Qt::ElideRight, titleWidth));
}

SpeedControl::SpeedControl(QWidget* parent)
    : QAbstractButton(parent)
{
    setFixedSize(buttonWidth, buttonHeight);
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::TabFocus);
    lumaroHoverTip(this, QStringLiteral("Speed"), LumaroHoverTipPlacement::above);
    // Called after lumaroHoverTip, so any LumaroHoverTipAttachment child that call created also
    // gets the localized title.
    setLanguage(m_language);
    setAccessibleDescription(SpeedMenuRules::speedTitle(m_speed));
    connect(this, &QAbstractButton::clicked, this, &SpeedControl::press);
}

void SpeedControl::setSelectedSpeed(double speed)
{
    // Speeds are compared exactly; any different value updates the description and repaints.
    if (m_speed == speed)
        return;
    m_speed = speed;
    setAccessibleDescription(SpeedMenuRules::speedTitle(speed));
    update();
}

void SpeedControl::setLanguage(LumaroLanguage language)
{
    m_language = language;
    const QString title = localized(language, "Speed");
    setToolTip(title);
    setAccessibleName(title);
    if (auto* tip = findChild<LumaroHoverTipAttachment*>())
        tip->setTitle(title);
}

void SpeedControl::press()
{
    Q_EMIT pressedForMenu();
    m_hoverState.buttonPressed();
    // Every press gets a new ID. A deferred call whose ID is not newer than the last presented one
    // does nothing.
    ++m_presentationID;
    update();
    // Each press is served once, on a later turn of the event loop.
    const int id = m_presentationID;
    QTimer::singleShot(0, this, [this, id] {
        if (id <= m_presentedID)
            return;
        m_presentedID = id;
        presentMenu();
    });
}

void SpeedControl::presentMenu()
{
    // If the button has been hidden or has no window by the time the deferred call runs, no menu
    // opens. The hover state is still told the menu closed, which undoes what press set.
    if (!window() || !isVisible()) {
        m_hoverState.menuClosed();
        update();
        return;
    }
    auto* menu = new QMenu(this);
    // The menu deletes itself when it closes, so the row callbacks reach it and this button only
    // through QPointers.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setMinimumWidth(popupWidth);
    const QPointer<QMenu> weakMenu(menu);
    QAction* selected = nullptr;
    for (const double speed : SpeedMenuRules::options()) {
        auto* action = new QWidgetAction(menu);
        action->setText(SpeedMenuRules::speedTitle(speed));
        action->setCheckable(true);
        action->setChecked(SpeedMenuRules::isSelected(m_speed, speed));
        action->setData(speed);
        const QPointer<SpeedControl> self(this);
        // A row click chooses the speed directly and then closes the menu; each QPointer is
        // checked in case its object is already gone.
        auto* item = new SpeedPopupMenuItemView(action->text(), action->isChecked(), [self, weakMenu, speed] {
            if (self)
                self->chooseSpeed(speed);
            if (weakMenu)
                weakMenu->close();
        });
        action->setDefaultWidget(item);
        if (action->isChecked())
            selected = action;
        // This path handles activation through the menu itself, such as Return on the active
        // action.
        connect(action, &QAction::triggered, this, [this, speed] { chooseSpeed(speed); });
        menu->addAction(action);
    }
    connect(menu, &QMenu::aboutToHide, this, [this] {
        m_hoverState.menuClosed();
        update();
    });
    // The arrow keys move the menu's highlight; the items draw it as they draw the pointer's.
    connect(menu, &QMenu::hovered, menu, [menu](QAction* hovered) {
        for (QAction* action : menu->actions()) {
            if (auto* widgetAction = qobject_cast<QWidgetAction*>(action))
                if (auto* item = qobject_cast<SpeedPopupMenuItemView*>(widgetAction->defaultWidget()))
                    item->setHighlighted(action == hovered);
        }
    });
    m_menu = menu;
    // Read before the menu pops up. When the menu was opened from the keyboard, the current speed
    // starts out active (see below), so the arrow keys move from it.
    const bool byKey = hasFocus();
    // Below the button only where the window has room for it: the bar floats near the window's
    // bottom edge, so the menu usually opens upwards.
    const QRect button(mapToGlobal(QPoint(0, 0)), size());
    // With no screen, an empty area is passed to popupTopLeft.
    const QRect screenArea = screen() ? screen()->availableGeometry() : QRect();
    menu->popup(SpeedMenuRules::popupTopLeft(
        button, menu->sizeHint(), window()->geometry(), screenArea, popupLeftShift, popupVerticalOffset));
    if (byKey && selected)
        menu->setActiveAction(selected);
}

void SpeedControl::chooseSpeed(double speed)
{
    m_hoverState.speedChosen();
    update();
    Q_EMIT speedChosen(speed);
}

void SpeedControl::setHovered(bool hovered)
{
    if (m_hovered == hovered)
        return;
    m_hovered = hovered;
    m_hoverState.hoverChanged(hovered);
    update();
}

void SpeedControl::enterEvent(QEnterEvent* event)
{
    // Hover is set from where the pointer actually is, not assumed from the enter event alone.
    setHovered(rect().contains(event->position().toPoint()));
    QAbstractButton::enterEvent(event);
}

void SpeedControl::leaveEvent(QEvent* event)
{
    setHovered(false);
    QAbstractButton::leaveEvent(event);
}

void SpeedControl::mouseMoveEvent(QMouseEvent* event)
{
    setHovered(rect().contains(event->position().toPoint()));
    QAbstractButton::mouseMoveEvent(event);
}

void SpeedControl::focusInEvent(QFocusEvent* event)
{
    // focusShowsRing decides from the focus reason whether the ring shows; paint also requires
    // that the button still has focus.
    m_keyboardFocus = focusShowsRing(event->reason());
    QAbstractButton::focusInEvent(event);
    update();
}

void SpeedControl::focusOutEvent(QFocusEvent* event)
{
    m_keyboardFocus = false;
    QAbstractButton::focusOutEvent(event);
    update();
}

void SpeedControl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ColorScheme scheme = LumaroStyle::colorScheme(this);
    const bool dark = scheme == ColorScheme::dark;
    // The hover fill is drawn only while the button is enabled and not held down, and only when
    // the hover state doesn't suppress it after a press or menu.
    const bool highlighted = isEnabled() && m_hovered && !isDown() && !m_hoverState.suppressesHover();
    if (!isEnabled())
        painter.setOpacity(0.32);
    if (isDown()) {
        // Translating to the center, scaling and translating back shrinks the pressed button to
        // 96% about its center instead of toward its top-left corner.
        painter.translate(rect().center());
        painter.scale(0.96, 0.96);
        painter.translate(-rect().center());
    }
    const QPainterPath capsule = glassShapePath(QRectF(rect()), GlassShape::capsule());
    if (isDown())
        painter.fillPath(capsule, LumaroStyle::withOpacity(LumaroStyle::primaryText(scheme), 0.08));
    if (highlighted)
        painter.fillPath(capsule, dark ? QColor(255, 255, 255, 31) : QColor(0, 0, 0, 13));
    QFont font = LumaroStyle::systemFont(14, QFont::DemiBold);
    painter.setFont(font);
    painter.setPen(LumaroStyle::primaryText(scheme));
    // The title is inset 16 px from the left and vertically centered across the full height.
    painter.drawText(
        rect().adjusted(16, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, SpeedMenuRules::speedTitle(m_speed));
    if (m_keyboardFocus && hasFocus())
        LumaroStyle::paintFocusRing(painter, capsule, scheme);
}

} // namespace lumaro
