/*
 * Turns plain item values into the kit's context menus and pops them up over a widget. The builder
 * measures the entries and wraps each button that has an action in a self-drawn row, held by a
 * QWidgetAction on a custom QMenu panel. The presenter keeps the item list, filters its target's
 * events (context-menu requests, Shift+F10 and Menu keys, Meta-clicks) and holds a weak pointer to
 * the open menu, closing it before opening another. Choosing a row closes the menu and queues the
 * item's action on the application object. A row is lit either by its own mouse handling or by the
 * menu's hovered signal, which marks the hovered action's row current and clears every other row.
 */
#include "ui/kit/ContextMenu.h"

#include "ui/kit/GlassSurface.h"
#include "ui/kit/LumaroStyle.h"
#include "ui/kit/WindowTranslucency.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWidgetAction>

#include <algorithm>
#include <cmath>

namespace lumaro {

LumaroContextMenuItem LumaroContextMenuItem::button(
    const QString& title, Role role, bool isEnabled, std::function<void()> action)
{
    LumaroContextMenuItem item;
    item.kind = Kind::button;
    item.title = title;
    item.role = role;
    item.isEnabled = isEnabled;
    item.action = std::move(action);
    return item;
}

LumaroContextMenuItem LumaroContextMenuItem::button(const QString& title, std::function<void()> action)
{
    // The short form is a standard, enabled button.
    return button(title, Role::standard, true, std::move(action));
}

LumaroContextMenuItem LumaroContextMenuItem::divider()
{
    LumaroContextMenuItem item;
    item.kind = Kind::divider;
    return item;
}

bool LumaroContextMenuBuilder::hasActionableEntry(const QList<LumaroContextMenuItem>& items)
{
    return std::any_of(items.begin(), items.end(), [](const auto& item) { return item.hasAction(); });
}

int LumaroContextMenuBuilder::width(
    const QList<LumaroContextMenuItem>& items, const std::function<qreal(const QString&)>& measure)
{
    // With no button at all (an empty or divider-only list) the result is minimumWidth alone,
    // without the title allowance.
    bool anyButton = false;
    qreal widest = 0;
    for (const auto& item : items) {
        if (!item.isButton())
            continue;
        anyButton = true;
        const qreal w = measure(item.title);
        // A non-finite measurement (NaN or infinity) is skipped so it cannot poison the maximum;
        // titles are rounded up before comparing.
        if (std::isfinite(w))
            widest = std::max(widest, std::ceil(w));
    }
    if (!anyButton)
        return minimumWidth;
    // Bounded so that a pathological title cannot ask for an absurd popup.
    const qreal wanted = std::min(widest + titleAllowance, 4096.0);
    // Example: a widest title of 100.3 rounds to 101, plus 44 gives 145, raised to 152; a title of
    // 200 gives 244.
    return std::max(minimumWidth, int(wanted));
}

QFont LumaroContextMenuBuilder::menuFont()
{
    return LumaroStyle::systemFont(14);
}

int LumaroContextMenuBuilder::width(const QList<LumaroContextMenuItem>& items)
{
    // Measured in the same font the rows paint with, so the shared row width fits the drawn
    // titles.
    const QFontMetricsF metrics(menuFont());
    return width(items, [&metrics](const QString& title) { return metrics.horizontalAdvance(title); });
}

LumaroContextMenuRowLook LumaroContextMenuBuilder::rowLook(bool isEnabled, bool isHovered, bool isPressed)
{
    LumaroContextMenuRowLook look;
    // A disabled row returns here with no highlight and the disabled text colour, whatever its
    // hover or press state.
    if (!isEnabled) {
        look.text = LumaroContextMenuRowLook::Text::disabled;
        return look;
    }
    if (isHovered || isPressed) {
        look.highlighted = true;
        // Pressed wins over hovered: a pressed row gets 0.86 alpha, a merely hovered one 1.0.
        look.highlightAlpha = isPressed ? 0.86 : 1.0;
        look.text = LumaroContextMenuRowLook::Text::onAccent;
    }
    return look;
}

QRectF LumaroContextMenuBuilder::highlightRect(const QSizeF& rowSize)
{
    // Example: a 200×30 row gives (6, 3, 188, 24); the sizes are clamped at zero for rows smaller
    // than the insets.
    return QRectF(6, 3, std::max<qreal>(0, rowSize.width() - 12), std::max<qreal>(0, rowSize.height() - 6));
}

QRectF LumaroContextMenuBuilder::titleRect(const QSizeF& rowSize, qreal titleHeight)
{
    // Example: a 200×30 row with a 17-high title gives (22, 6.5, 160, 17).
    return QRectF(22, (rowSize.height() - titleHeight) / 2, std::max<qreal>(0, rowSize.width() - 40), titleHeight);
}

namespace {

// Black, blurred, a little below the panel, like the platform's menus.
GlassShadowSpec menuShadow(ColorScheme scheme)
{
    // The shadow's alpha is 0.45 in the dark scheme and 0.18 otherwise.
    return { 14, 4, QColor::fromRgbF(0, 0, 0, scheme == ColorScheme::dark ? 0.45f : 0.18f) };
}

} // namespace

QMargins LumaroContextMenuBuilder::panelMargins(bool translucent, ColorScheme scheme)
{
    const int padding = panelPadding;
    // Only a translucent panel reserves room for its shadow; both kinds get panelPadding above and
    // below the rows. An opaque panel's margins are (0, 5, 0, 5).
    const QMargins shadow = translucent ? shadowMargins(menuShadow(scheme)) : QMargins();
    return shadow + QMargins(0, padding, 0, padding);
}

// The menu's own panel: a rounded card with a hairline edge and a soft shadow, in place of the
// style's square frame. Where windows cannot be see-through (X11 without a compositor) it is an
// opaque rectangle with the same edge, and no shadow.
class LumaroContextMenuPanel : public QMenu {
public:
    explicit LumaroContextMenuPanel(QWidget* parent)
        : QMenu(parent)
        , m_translucent(lumaroTranslucentWindowsAvailable())
    {
        // No window frame and no system shadow, since paintEvent draws the edge and, when
        // translucent, the shadow itself.
        setWindowFlag(Qt::FramelessWindowHint);
        setWindowFlag(Qt::NoDropShadowWindowHint);
        if (m_translucent)
            setAttribute(Qt::WA_TranslucentBackground);
        setObjectName(QStringLiteral("lumaroContextMenu"));
        // The margins follow the parent's colour scheme as it is at construction.
        setContentsMargins(LumaroContextMenuBuilder::panelMargins(m_translucent, LumaroStyle::colorScheme(parent)));
        // The menu keeps the keyboard and moves its current row, which a screen reader hears once:
        // rows that took the focus themselves were heard a second time, as an inner part.
        connect(this, &QMenu::hovered, this, [this](QAction* current) {
            // Every action is visited: separators and actions without a row give null from rowOf
            // and are skipped.
            for (QAction* action : actions()) {
                if (auto* row = rowOf(action))
                    row->setCurrent(action == current);
            }
        });
    }

    static LumaroContextMenuItemView* rowOf(QAction* action)
    {
        auto* widgetAction = qobject_cast<QWidgetAction*>(action);
        // Null for an action that is not a QWidgetAction, or whose widget is not a row view.
        return widgetAction ? qobject_cast<LumaroContextMenuItemView*>(widgetAction->defaultWidget()) : nullptr;
    }

    // The card inside the widget.
    QRectF panelRect() const
    {
        // The contents margins are the shadow room plus panelPadding; adding the padding back
        // leaves the card covering the rows and their padding. With no shadow room the card is the
        // whole widget.
        const QMargins m = contentsMargins();
        return QRectF(rect()).marginsRemoved(QMarginsF(m.left(), m.top() - LumaroContextMenuBuilder::panelPadding,
            m.right(), m.bottom() - LumaroContextMenuBuilder::panelPadding));
    }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        // The keypad modifier is ignored so the keypad's Enter counts as bare.
        const bool bare = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        if (bare
            && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)) {
            // On a row, Return, Enter or Space go through choose, which does nothing while the row
            // is disabled; any other key falls through to QMenu's own handling.
            if (LumaroContextMenuItemView* row = rowOf(activeAction())) {
                row->choose();
                event->accept();
                return;
            }
        }
        QMenu::keyPressEvent(event);
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const ColorScheme scheme = LumaroStyle::colorScheme(this);
        const QColor fill = sourceOver(LumaroStyle::regularMaterial(scheme), LumaroStyle::canvas(scheme));
        const QColor edge = sourceOver(LumaroStyle::hairline(scheme), fill);
        if (m_translucent) {
            const QRectF card = panelRect();
            const GlassShape shape = GlassShape::rounded(LumaroContextMenuBuilder::panelCornerRadius);
            // Clearing with Source mode leaves fully transparent pixels; SourceOver then layers
            // the shadow, fill and edge.
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.fillRect(rect(), Qt::transparent);
            painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
            paintCachedShadow(painter, card, shape, menuShadow(scheme), true);
            painter.fillPath(glassShapePath(card, shape), fill);
            painter.setPen(QPen(edge, 1));
            painter.setBrush(Qt::NoBrush);
            // The 1-pixel edge is inset half a pixel with a radius 0.5 smaller, so the stroke lies
            // inside the card rather than straddling its border.
            painter.drawPath(glassShapePath(card.adjusted(0.5, 0.5, -0.5, -0.5),
                GlassShape::rounded(LumaroContextMenuBuilder::panelCornerRadius - 0.5)));
        } else {
            painter.fillRect(rect(), fill);
            // Antialiasing is off for the opaque frame so the 1-pixel edge is crisp; the rect
            // shrinks by one so the right and bottom edges fall inside the widget.
            painter.setRenderHint(QPainter::Antialiasing, false);
            painter.setPen(edge);
            painter.drawRect(rect().adjusted(0, 0, -1, -1));
            painter.setRenderHint(QPainter::Antialiasing);
        }
        // Dividers: a thin rule across the row, inset like the highlight.
        const QColor rule = LumaroStyle::withOpacity(LumaroStyle::primaryText(scheme), 0.14);
        // Only visible separators get a rule, 1 pixel high at the row's vertical centre and inset
        // 12 on each side.
        for (QAction* action : actions()) {
            if (!action->isSeparator() || !action->isVisible())
                continue;
            const QRect r = actionGeometry(action);
            painter.fillRect(QRectF(r.left() + 12, r.center().y(), std::max(0, r.width() - 24), 1), rule);
        }
    }

private:
    bool m_translucent;
};

QMenu* LumaroContextMenuBuilder::menu(const QList<LumaroContextMenuItem>& items, QWidget* parent)
{
    auto* menu = new LumaroContextMenuPanel(parent);
    // The menu deletes itself on close, so callers and lambdas hold it only weakly.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The popup takes the palette of the window it opens from, so rows know light from dark.
    menu->setAttribute(Qt::WA_WindowPropagation);
    // One width for every row, so all rows line up.
    const int rowWidth = width(items);
    QPointer<QMenu> weakMenu(menu);
    for (const auto& item : items) {
        if (item.kind == LumaroContextMenuItem::Kind::divider) {
            menu->addSeparator();
            continue;
        }
        // A button without an action gets no row, while each divider is still added as a
        // separator.
        if (!item.action)
            continue;
        auto action = item.action;
        // The weak pointer turns close into a no-op if the menu is already deleted.
        auto onSelect = [weakMenu, action] {
            if (weakMenu)
                weakMenu->close();
            // After the menu has closed, so the action may remove the widget that owned it.
            QMetaObject::invokeMethod(qApp, action, Qt::QueuedConnection);
        };
        auto* row = new LumaroContextMenuItemView(item.title, item.role, item.isEnabled, onSelect, rowWidth);
        // The menu owns the action; the action's text and enabled state mirror the item so QMenu's
        // navigation and presentMenu's first-enabled search see them.
        auto* widgetAction = new QWidgetAction(menu);
        widgetAction->setDefaultWidget(row);
        widgetAction->setText(item.title);
        widgetAction->setEnabled(item.isEnabled);
        menu->addAction(widgetAction);
    }
    return menu;
}

LumaroContextMenuItemView::LumaroContextMenuItemView(const QString& title, LumaroContextMenuItem::Role role,
    bool isEnabled, std::function<void()> onSelect, int width, QWidget* parent)
    : QWidget(parent)
    , m_title(title)
    , m_role(role)
    , m_isMenuItemEnabled(isEnabled)
    , m_onSelect(std::move(onSelect))
    , m_width(width)
{
    // Mouse tracking delivers moves without a held button; WA_Hover delivers the enter and leave
    // events.
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    // The menu has the keyboard and says which row is current (setCurrent).
    setFocusPolicy(Qt::NoFocus);
    // Fixed at the builder's shared width and the 30-pixel row height.
    setFixedSize(sizeHint());
    setAccessibleName(title);
}

QSize LumaroContextMenuItemView::sizeHint() const
{
    return QSize(m_width, LumaroContextMenuBuilder::rowHeight);
}

void LumaroContextMenuItemView::setHovered(bool hovered)
{
    // Repaints only on a real change.
    if (m_isHovered == hovered)
        return;
    m_isHovered = hovered;
    update();
}

void LumaroContextMenuItemView::setCurrent(bool current)
{
    // A disabled row never lights, even when it is the menu's current action.
    setHovered(current && m_isMenuItemEnabled);
}

void LumaroContextMenuItemView::choose()
{
    if (m_isMenuItemEnabled && m_onSelect)
        m_onSelect();
}

void LumaroContextMenuItemView::enterEvent(QEnterEvent*)
{
    // A disabled row ignores the pointer entering and does not become the menu's active action.
    if (!m_isMenuItemEnabled)
        return;
    setHovered(true);
    // The row under the pointer is the menu's current one, where the arrow keys go on from.
    auto* menu = qobject_cast<QMenu*>(parentWidget());
    // Looks for the action wrapping this row; a parent that is not a QMenu yields an empty list
    // and nothing happens.
    for (QAction* action : menu ? menu->actions() : QList<QAction*>()) {
        if (auto* widgetAction = qobject_cast<QWidgetAction*>(action);
            widgetAction && widgetAction->defaultWidget() == this) {
            if (menu->activeAction() != action)
                menu->setActiveAction(action);
            break;
        }
    }
}

void LumaroContextMenuItemView::leaveEvent(QEvent*)
{
    // Leaving drops both press and hover, so a press that leaves the row cannot choose it later.
    m_isPressed = false;
    m_isHovered = false;
    update();
}

void LumaroContextMenuItemView::mouseMoveEvent(QMouseEvent* event)
{
    // While a press is held the row keeps the grab: follow the pointer in and out by hand.
    const bool inside = rect().contains(event->position().toPoint());
    // Without a press the highlight follows the pointer; with a press, moving out drops the press,
    // and the next move back in only hovers.
    if (m_isMenuItemEnabled && !m_isPressed)
        setHovered(inside);
    else if (m_isPressed && !inside) {
        m_isPressed = false;
        m_isHovered = false;
        update();
    }
}

void LumaroContextMenuItemView::mousePressEvent(QMouseEvent* event)
{
    // Accepted even for a disabled row so the press does not go on to the menu.
    event->accept();
    if (!m_isMenuItemEnabled)
        return;
    m_isPressed = true;
    update();
}

void LumaroContextMenuItemView::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    const bool inside = rect().contains(event->position().toPoint());
    const bool wasPressed = m_isPressed;
    m_isPressed = false;
    update();
    // Chooses only when the press began on this row and the release lands inside it.
    if (inside && wasPressed)
        choose();
}

void LumaroContextMenuItemView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ColorScheme scheme = LumaroStyle::colorScheme(this);
    const auto look = LumaroContextMenuBuilder::rowLook(m_isMenuItemEnabled, m_isHovered, m_isPressed);
    if (look.highlighted) {
        QPainterPath path;
        path.addRoundedRect(LumaroContextMenuBuilder::highlightRect(size()), 6, 6);
        painter.fillPath(path, LumaroStyle::withOpacity(LumaroStyle::accent(), look.highlightAlpha));
    }
    QColor textColor;
    switch (look.text) {
    case LumaroContextMenuRowLook::Text::onAccent:
        textColor = LumaroStyle::onAccent();
        break;
    case LumaroContextMenuRowLook::Text::label:
        textColor = LumaroStyle::primaryText(scheme);
        break;
    case LumaroContextMenuRowLook::Text::disabled:
        textColor = LumaroStyle::color(LumaroStyle::Token::tertiaryText, scheme);
        break;
    }
    const QFont font = LumaroContextMenuBuilder::menuFont();
    const QFontMetricsF metrics(font);
    // The title rect is as high as the font's line; the text is elided at the right to the rect's
    // width.
    const QRectF textRect = LumaroContextMenuBuilder::titleRect(size(), metrics.height());
    painter.setFont(font);
    painter.setPen(textColor);
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
        metrics.elidedText(m_title, Qt::ElideRight, textRect.width()));
}

LumaroContextMenuPresenter::LumaroContextMenuPresenter(QWidget* target)
    : QObject(target)
    , m_target(target)
{
    setObjectName(QStringLiteral("lumaroContextMenuPresenter"));
    // The presenter is the target's child, so it is deleted with the target, and it filters the
    // target's events.
    if (target)
        target->installEventFilter(this);
}

QMenu* LumaroContextMenuPresenter::presentMenu(const QPoint& globalPos, bool byKeyboard)
{
    // With nothing choosable no menu opens and an open one is left alone.
    if (!LumaroContextMenuBuilder::hasActionableEntry(m_items))
        return nullptr;
    if (QMenu* open = currentMenu())
        open->close();
    // The new menu is parented to the target; m_menu is a weak pointer and clears when the menu
    // deletes itself on close.
    QMenu* menu = LumaroContextMenuBuilder::menu(m_items, m_target);
    m_menu = menu;
    // The card's corner, not its shadow's, lands under the pointer.
    const QMargins room = LumaroContextMenuBuilder::panelMargins(
        lumaroTranslucentWindowsAvailable(), LumaroStyle::colorScheme(m_target.data()));
    // Example: an opaque panel has margins (0, 5, 0, 5), so the offset is zero; a translucent one
    // is shifted by its shadow room on the left and top.
    menu->popup(globalPos - QPoint(room.left(), room.top() - LumaroContextMenuBuilder::panelPadding));
    if (byKeyboard) {
        // Opened by a key, the first enabled non-separator action becomes active, so the keyboard
        // starts on it.
        for (QAction* action : menu->actions()) {
            if (!action->isSeparator() && action->isEnabled()) {
                menu->setActiveAction(action);
                break;
            }
        }
    }
    return menu;
}

QMenu* LumaroContextMenuPresenter::currentMenu() const
{
    return qobject_cast<QMenu*>(m_menu.data());
}

bool LumaroContextMenuPresenter::isContextMenuKey(const QKeyEvent& event)
{
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    // The Menu key counts with or without Shift but not with Control, Alt or Meta; F10 counts only
    // with exactly Shift, so Ctrl+Shift+F10 does not.
    if (event.key() == Qt::Key_Menu)
        return !(modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    return event.key() == Qt::Key_F10 && modifiers == Qt::ShiftModifier;
}

QPoint LumaroContextMenuPresenter::keyboardAnchor() const
{
    const QWidget* focus = QApplication::focusWidget();
    // A focused widget inside the target (or the target itself) anchors the menu; otherwise the
    // target's centre is used.
    const QWidget* control = focus && (focus == m_target || m_target->isAncestorOf(focus)) ? focus : m_target.data();
    return control->mapToGlobal(control->rect().center());
}

bool LumaroContextMenuPresenter::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_target)
        return false;
    if (event->type() == QEvent::ContextMenu) {
        auto* menuEvent = static_cast<QContextMenuEvent*>(event);
        // With nothing choosable the event is left unhandled and goes on to its default handling.
        if (!LumaroContextMenuBuilder::hasActionableEntry(m_items))
            return false;
        // The Menu key, as the platform turns it into a context-menu request, opens on the
        // control, not wherever the pointer rests.
        const bool byKeyboard = menuEvent->reason() == QContextMenuEvent::Keyboard;
        presentMenu(byKeyboard ? keyboardAnchor() : menuEvent->globalPos(), byKeyboard);
        menuEvent->accept();
        return true;
    }
    if (event->type() == QEvent::KeyPress) {
        // Shift+F10 comes as a plain key press (and so may the Menu key): the same menu at the
        // same place. A control inside the target that leaves the key alone hands it on here.
        auto* key = static_cast<QKeyEvent*>(event);
        // Auto-repeats are ignored so holding the key does not keep reopening the menu.
        if (isContextMenuKey(*key) && !key->isAutoRepeat() && LumaroContextMenuBuilder::hasActionableEntry(m_items)) {
            presentMenu(keyboardAnchor(), true);
            key->accept();
            return true;
        }
    }
    if (event->type() == QEvent::MouseButtonPress) {
        // Meta stands in for the Control key of a Control-click.
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Left button with Meta held, whatever other modifiers; the press is consumed and opens
        // under the pointer.
        if (mouse->button() == Qt::LeftButton && (mouse->modifiers() & Qt::MetaModifier)
            && LumaroContextMenuBuilder::hasActionableEntry(m_items)) {
            presentMenu(mouse->globalPosition().toPoint());
            return true;
        }
    }
    return false;
}

LumaroContextMenuPresenter* lumaroContextMenu(QWidget* target, const QList<LumaroContextMenuItem>& items)
{
    // A null target gets no presenter.
    if (!target)
        return nullptr;
    // Found by object name among direct children only, so repeated calls reuse one presenter and
    // just replace its items.
    auto* presenter = target->findChild<LumaroContextMenuPresenter*>(
        QStringLiteral("lumaroContextMenuPresenter"), Qt::FindDirectChildrenOnly);
    if (!presenter)
        presenter = new LumaroContextMenuPresenter(target);
    presenter->setItems(items);
    return presenter;
}

} // namespace lumaro
