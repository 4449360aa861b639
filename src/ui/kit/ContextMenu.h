#pragma once

#include "ui/kit/LumaroStyle.h"

#include <QFont>
#include <QList>
#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <functional>

class QKeyEvent;
class QMenu;

namespace lumaro {

// One entry of a context menu: a button with a title and an optional action, or a divider.
struct LumaroContextMenuItem {
    enum class Kind { button, divider };
    enum class Role { standard, destructive };

    Kind kind = Kind::button;
    QString title;
    Role role = Role::standard;
    bool isEnabled = true;
    std::function<void()> action;

    static LumaroContextMenuItem button(
        const QString& title, Role role = Role::standard, bool isEnabled = true, std::function<void()> action = {});
    static LumaroContextMenuItem button(const QString& title, std::function<void()> action);
    static LumaroContextMenuItem divider();

    bool isButton() const { return kind == Kind::button; }
    bool hasAction() const { return kind == Kind::button && bool(action); }
};

// How a row is drawn in each state; disabled rows never show a highlight.
struct LumaroContextMenuRowLook {
    enum class Text { onAccent, label, disabled };
    bool highlighted = false;
    double highlightAlpha = 0; // alpha of the accent fill when highlighted
    Text text = Text::label;

    bool operator==(const LumaroContextMenuRowLook&) const = default;
};

class LumaroContextMenuBuilder {
public:
    LumaroContextMenuBuilder() = delete;

    static constexpr int rowHeight = 30;
    static constexpr int minimumWidth = 152;
    static constexpr int titleAllowance = 44;

    // The menu opens only when some entry is a button with an action.
    static bool hasActionableEntry(const QList<LumaroContextMenuItem>& items);

    // Row width: the widest button title (rounded up, dividers skipped, buttons without an
    // action still count) plus 44, at least 152.
    static int width(const QList<LumaroContextMenuItem>& items, const std::function<qreal(const QString&)>& measure);
    static int width(const QList<LumaroContextMenuItem>& items);

    static LumaroContextMenuRowLook rowLook(bool isEnabled, bool isHovered, bool isPressed);
    // Highlight: the row inset by 6 left and right and 3 top and bottom, corner radius 6.
    static QRectF highlightRect(const QSizeF& rowSize);
    // Title: 22 from the left, 18 free on the right, centred vertically.
    static QRectF titleRect(const QSizeF& rowSize, qreal titleHeight);

    static QFont menuFont();

    // The menu's panel: a card of this corner radius with rows `panelPadding` below its top and
    // above its bottom; around it the room for its shadow when windows can be see-through.
    static constexpr double panelCornerRadius = 10;
    static constexpr int panelPadding = 5;
    static QMargins panelMargins(bool translucent, ColorScheme scheme);

    // A new popup menu of the entries (deleted when it closes), drawn on the kit's own panel.
    // Buttons without an action are left out.
    static QMenu* menu(const QList<LumaroContextMenuItem>& items, QWidget* parent = nullptr);
};

// One row of the menu: drawn by the kit, with hover and press states of its own.
class LumaroContextMenuItemView : public QWidget {
    Q_OBJECT
public:
    LumaroContextMenuItemView(const QString& title, LumaroContextMenuItem::Role role, bool isEnabled,
        std::function<void()> onSelect, int width, QWidget* parent = nullptr);

    QString title() const { return m_title; }
    LumaroContextMenuItem::Role role() const { return m_role; }
    bool isMenuItemEnabled() const { return m_isMenuItemEnabled; }
    bool isHovered() const { return m_isHovered; }
    bool isPressed() const { return m_isPressed; }

    QSize sizeHint() const override;

    // Lit as the menu's current row (the keyboard's, or the pointer's), or not.
    void setCurrent(bool current);
    // What a click on the row does (nothing while it is disabled).
    void choose();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void setHovered(bool hovered);

    QString m_title;
    LumaroContextMenuItem::Role m_role;
    bool m_isMenuItemEnabled;
    std::function<void()> m_onSelect;
    int m_width;
    bool m_isHovered = false;
    bool m_isPressed = false;
};

// Watches a widget (and everything inside it that leaves the event alone) for a secondary
// click or a Meta-click, which pop the menu up under the pointer, and for the keys that ask for a
// context menu (the Menu key, Shift+F10), which pop it up at the focused control.
class LumaroContextMenuPresenter : public QObject {
    Q_OBJECT
public:
    explicit LumaroContextMenuPresenter(QWidget* target);

    // Whether a key press asks for the focused control's context menu.
    static bool isContextMenuKey(const QKeyEvent& event);

    void setItems(const QList<LumaroContextMenuItem>& items) { m_items = items; }
    const QList<LumaroContextMenuItem>& items() const { return m_items; }

    // Opens the menu at a global position; none when no entry can be chosen. Opened by a key, it
    // starts on its first row, as the platform's menus do, so a screen reader reads that row at once.
    QMenu* presentMenu(const QPoint& globalPos, bool byKeyboard = false);
    QMenu* currentMenu() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Where a menu asked for by a key opens: on the focused control inside the target, or on the target.
    QPoint keyboardAnchor() const;

    QPointer<QWidget> m_target;
    QList<LumaroContextMenuItem> m_items;
    QPointer<QObject> m_menu; // the open menu, if any
};

// Attaches the menu to a widget, or replaces the entries of the one already attached.
LumaroContextMenuPresenter* lumaroContextMenu(QWidget* target, const QList<LumaroContextMenuItem>& items);

} // namespace lumaro
