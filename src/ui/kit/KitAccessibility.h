#pragma once

#include <QAccessible>
#include <QRect>
#include <QString>
#include <functional>

class QWidget;

namespace lumaro {

// The items a painted list shows (rows, cards, bars), as a screen reader is to read them.
struct AccessibleItems {
    std::function<int()> count;
    std::function<QString(int)> name;
    // In the widget's own coordinates.
    std::function<QRect(int)> rect;
    // The item the keyboard is on (-1: none): it is the focused one while the widget has focus.
    // Without it the items take no focus: the widget itself has it.
    std::function<int()> current;
    // Chosen, playing, selected (optional).
    std::function<bool(int)> isSelected;
    // What a press (the screen reader's default action) does.
    std::function<void(int)> press;
    // An item's description (optional).
    std::function<QString(int)> description;
    QAccessible::Role listRole = QAccessible::List;
    QAccessible::Role itemRole = QAccessible::ListItem;
    // The list's name and description when the widget has none of its own (optional).
    std::function<QString()> listName;
    std::function<QString()> listDescription;
    // Whether the widget's child widgets follow the items (an inline editor does; a list view's
    // viewport and scroll bars do not).
    bool includesChildWidgets = true;
};

// The interface of a widget that paints its items itself: the items come first, then the widget's
// child widgets. Return it from an accessibility factory.
QAccessibleInterface* accessibleItemList(QWidget* widget, AccessibleItems items);

// Installs `factory` the first time it is asked for; a widget's constructor calls it, so that the
// factory is there before anything asks for the widget's interface.
void installAccessibleFactoryOnce(QAccessible::InterfaceFactory factory);

// Where a screen reader is told `local` (in `widget`'s coordinates) lies, on the screen: the part
// of it that shows, out of the scrolled-away parts and above what floats over it (the player bar),
// so that its centre is on it; all of it when none shows.
QRect accessibleShownRect(const QWidget* widget, const QRect& local);

// Tells a screen reader that the keyboard moved to `item` of the painted list `widget`.
void announceFocusedItem(QWidget* widget, int item);
// From a focus-in handler: tells a screen reader that the keyboard came to the list `widget` on its
// item `item()`, after Qt has told it of the widget itself, so that the item is where it rests.
void announceFocusInOnItem(QWidget* widget, std::function<int()> item);

// Installs, once for the run, what screen readers learn of the kit's own controls: the icon-only
// buttons by the name of their symbol, the segmented switcher as tabs with the selected one
// marked, sidebar rows as buttons with their selected state, and toasts as alerts that say their
// kind. The kit's widgets call it when they are built.
void installKitAccessibility();

} // namespace lumaro
