/*
 * Gives kit widgets their voice in Qt's accessibility layer. kitAccessibleFactory is consulted for
 * each widget; it returns custom interfaces for segmented switchers, sidebar rows, toasts,
 * confirmation dialogs, symbol-only buttons and text-field viewports, or null to leave the widget
 * to Qt. Things painted inside one widget (switcher segments, list items) have no QObject, so
 * their interfaces are created on demand, registered with QAccessible, and deleted by the parent's
 * destructor through the cached ids. Other widgets describe their painted items through
 * AccessibleItems callbacks and accessibleItemList, then name the focused item with the announce
 * functions. installKitAccessibility installs the factory and the keyboard access together, at
 * most once per run.
 */
#include "ui/kit/KitAccessibility.h"

#include "ui/kit/Buttons.h"
#include "ui/kit/ConfirmationDialog.h"
#include "ui/kit/Icons.h"
#include "ui/kit/KeyboardAccess.h"
#include "ui/kit/LumaroStyle.h"
#include "ui/kit/ScrollHelpers.h"
#include "ui/kit/SegmentedSwitcher.h"
#include "ui/kit/SidebarRow.h"
#include "ui/kit/Toast.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QList>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>
#include <QTimer>

#include <vector>

namespace lumaro {

namespace {

// The toast's own symbol for the kind is reused, so the symbol's accessibility label ("Success",
// "Warning", "Error") names the kind.
QString kindSymbol(LumaroNotificationKind kind)
{
    return LumaroToastStyle::symbol(kind);
}

// A kit button that shows only a symbol: named by its title, else by its symbol.
class SymbolButtonAccessible : public QAccessibleWidget {
public:
    // `symbolOf` reads the symbol from the concrete button class. The factory pairs each class
    // with its matching function, since those functions cast without checking.
    SymbolButtonAccessible(QAbstractButton* button, QString (*symbolOf)(QAbstractButton*))
        : QAccessibleWidget(button, QAccessible::Button)
        , m_symbolOf(symbolOf)
    {
    }

    QString text(QAccessible::Text t) const override
    {
        // An accessible name set on the widget wins. Otherwise the symbol's label is in the
        // current interface language, and it is empty for a symbol without one.
        if (t == QAccessible::Name) {
            const QString name = widget()->accessibleName();
            if (!name.isEmpty())
                return name;
            return LumaroIcons::accessibilityLabel(m_symbolOf(button()), LumaroStyle::interfaceLanguage());
        }
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.pressed = button()->isDown();
        s.checkable = button()->isCheckable();
        // Checked is reported only for checkable buttons, so a plain button never reads as
        // checked.
        s.checked = button()->isCheckable() && button()->isChecked();
        return s;
    }

    QStringList actionNames() const override
    {
        return QStringList { pressAction() } + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& name) override
    {
        // A disabled button ignores the press action; any other action name goes to the base
        // class.
        if (name == pressAction() && widget()->isEnabled())
            button()->click();
        else
            QAccessibleWidget::doAction(name);
    }

private:
    QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }

    QString (*m_symbolOf)(QAbstractButton*);
};

class SidebarRowAccessible : public QAccessibleWidget {
public:
    explicit SidebarRowAccessible(LumaroSidebarRow* row)
        : QAccessibleWidget(row, QAccessible::Button)
    {
    }

    // A row that cannot be clicked reads as static text and, below, offers no press action.
    QAccessible::Role role() const override
    {
        return row()->isClickable() ? QAccessible::Button : QAccessible::StaticText;
    }

    QString text(QAccessible::Text t) const override
    {
        switch (t) {
        case QAccessible::Name:
            return row()->title();
        case QAccessible::Description:
            // The trailing text is optional; without it the description is empty.
            return row()->trailingText().value_or(QString());
        default:
            return QAccessibleWidget::text(t);
        }
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        // Every row is selectable; whether it is selected follows the row.
        s.selectable = true;
        s.selected = row()->isSelected();
        s.pressed = row()->isPressed();
        return s;
    }

    QStringList actionNames() const override
    {
        if (!row()->isClickable())
            return QAccessibleWidget::actionNames();
        return QStringList { pressAction() } + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& name) override
    {
        if (name == pressAction() && row()->isClickable() && row()->isEnabled())
            row()->activate();
        else
            QAccessibleWidget::doAction(name);
    }

private:
    LumaroSidebarRow* row() const { return static_cast<LumaroSidebarRow*>(widget()); }
};

class ToastAccessible : public QAccessibleWidget {
public:
    explicit ToastAccessible(LumaroNotificationToast* toast)
        : QAccessibleWidget(toast, QAccessible::AlertMessage)
    {
    }

    // The name is the kind's label, then the message when there is one; all other texts come from
    // the base class.
    QString text(QAccessible::Text t) const override
    {
        if (t != QAccessible::Name)
            return QAccessibleWidget::text(t);
        const auto* toast = static_cast<LumaroNotificationToast*>(widget());
        const LumaroLanguage language = LumaroStyle::interfaceLanguage();
        const QString kind = LumaroIcons::accessibilityLabel(kindSymbol(toast->kind()), language);
        if (toast->message().isEmpty())
            return kind;
        // Chinese and Japanese join with a full-width colon and no space; otherwise kind "Warning"
        // and message "Disk full" give "Warning: Disk full".
        const bool fullWidth = language == LumaroLanguage::chineseSimplified || language == LumaroLanguage::japanese;
        return kind + (fullWidth ? QStringLiteral("：") : QStringLiteral(": ")) + toast->message();
    }
};

class SwitcherAccessible;

// One segment of the switcher, as a tab of its list.
class SegmentAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    // A segment has no QObject of its own. It holds the switcher weakly plus an index, and it
    // turns invalid when the switcher is destroyed or its options shrink below the index.
    SegmentAccessible(LumaroLiquidGlassSegmentedSwitcher* switcher, int index)
        : m_switcher(switcher)
        , m_index(index)
    {
    }

    bool isValid() const override { return m_switcher && m_index < m_switcher->options().size(); }
    QObject* object() const override { return nullptr; }
    // The segment lives in the switcher's top-level window.
    QWindow* window() const override { return m_switcher ? m_switcher->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_switcher); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    QString text(QAccessible::Text t) const override
    {
        if (t != QAccessible::Name || !isValid())
            return {};
        return m_switcher->segmentTitle(m_index);
    }
    void setText(QAccessible::Text, const QString&) override { }

    QRect rect() const override
    {
        if (!isValid())
            return {};
        // The segment rectangle is in floating switcher coordinates. It is rounded outward and
        // mapped to screen coordinates, which is what readers expect.
        const QRect local = m_switcher->segmentRect(m_index).toAlignedRect();
        return QRect(m_switcher->mapToGlobal(local.topLeft()), local.size());
    }

    QAccessible::Role role() const override { return QAccessible::PageTab; }

    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        s.selectable = true;
        // A segment is selected when its index is the switcher's selected index. Disabled and
        // invisible follow the whole switcher.
        s.selected = m_switcher->selectedIndex() == m_index;
        s.disabled = !m_switcher->isEnabled();
        s.invisible = !m_switcher->isVisible();
        return s;
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // Only the action interface is exposed; every other interface type yields null.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }

    QStringList actionNames() const override { return { pressAction() }; }
    void doAction(const QString& name) override
    {
        // Pressing a segment picks it as a click would, but only while the switcher is enabled.
        if (name == pressAction() && isValid() && m_switcher->isEnabled())
            m_switcher->pickIndex(m_index);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QPointer<LumaroLiquidGlassSegmentedSwitcher> m_switcher;
    int m_index;
};

class SwitcherAccessible : public QAccessibleWidget {
public:
    explicit SwitcherAccessible(LumaroLiquidGlassSegmentedSwitcher* switcher)
        : QAccessibleWidget(switcher, QAccessible::PageTabList)
    {
    }

    ~SwitcherAccessible() override
    {
        // The segment interfaces are registered with QAccessible, so they are released through
        // their ids when the switcher's interface goes.
        for (QAccessible::Id id : m_children)
            QAccessible::deleteAccessibleInterface(id);
    }

    // The count follows the switcher's current options. Cached segments beyond it stay registered
    // but report invalid.
    int childCount() const override { return int(switcher()->options().size()); }

    QAccessibleInterface* child(int index) const override
    {
        if (index < 0 || index >= childCount())
            return nullptr;
        // Segments are created in order up to `index`, so m_children[i] is always segment i. For
        // example, child(2) on an empty cache creates segments 0, 1 and 2.
        while (int(m_children.size()) <= index) {
            auto* segment = new SegmentAccessible(switcher(), int(m_children.size()));
            m_children.push_back(QAccessible::registerAccessibleInterface(segment));
        }
        return QAccessible::accessibleInterface(m_children[size_t(index)]);
    }

    int indexOfChild(const QAccessibleInterface* child) const override
    {
        // The loop stops at the current option count, so a stale segment past it gets -1.
        for (size_t i = 0; i < m_children.size() && int(i) < childCount(); ++i) {
            if (QAccessible::accessibleInterface(m_children[i]) == child)
                return int(i);
        }
        return -1;
    }

    QAccessibleInterface* childAt(int x, int y) const override
    {
        // Readers ask with screen coordinates; segment rectangles are local to the switcher.
        const QPoint local = switcher()->mapFromGlobal(QPoint(x, y));
        for (int i = 0; i < childCount(); ++i) {
            if (switcher()->segmentRect(i).contains(local))
                return child(i);
        }
        return nullptr;
    }

private:
    LumaroLiquidGlassSegmentedSwitcher* switcher() const
    {
        return static_cast<LumaroLiquidGlassSegmentedSwitcher*>(widget());
    }

    // The cache is mutable because child() is const yet fills it.
    mutable std::vector<QAccessible::Id> m_children;
};

// The in-window confirmation: a modal dialog named by its title, its message as description.
class ConfirmationAccessible : public QAccessibleWidget {
public:
    explicit ConfirmationAccessible(LumaroConfirmationDialog* dialog)
        : QAccessibleWidget(dialog, QAccessible::Dialog)
    {
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        // The confirmation always reports itself as modal, whatever the base state says.
        s.modal = true;
        return s;
    }
};

// The part of a text field that shows its text. Qt makes the field its focus proxy, so on its own it
// would say it has the keyboard beside the field: a reader would hear two focused objects.
class TextViewportAccessible : public QAccessibleWidget {
public:
    explicit TextViewportAccessible(QWidget* viewport)
        : QAccessibleWidget(viewport, QAccessible::Client)
    {
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        // Clearing both flags leaves the text field as the only focused object a reader hears.
        s.focused = false;
        s.focusable = false;
        return s;
    }
};

// The cast is unchecked; the factory uses this only for widgets it has already identified as glass
// buttons.
QString glassSymbol(QAbstractButton* b)
{
    return static_cast<LumaroGlassButton*>(b)->systemImage();
}
QString playerSymbol(QAbstractButton* b)
{
    return static_cast<LumaroPlayerControlButton*>(b)->systemImage();
}

QAccessibleInterface* kitAccessibleFactory(const QString&, QObject* object)
{
    // Returning null lets Qt fall back to other factories or its default interface.
    if (!object || !object->isWidgetType())
        return nullptr;
    // Qt's scroll-area viewport is recognised by its object name, and only when it belongs to a
    // text edit.
    if (object->objectName() == QLatin1String("qt_scrollarea_viewport")
        && (qobject_cast<QPlainTextEdit*>(object->parent()) || qobject_cast<QTextEdit*>(object->parent())))
        return new TextViewportAccessible(static_cast<QWidget*>(object));
    if (auto* switcher = qobject_cast<LumaroLiquidGlassSegmentedSwitcher*>(object))
        return new SwitcherAccessible(switcher);
    if (auto* row = qobject_cast<LumaroSidebarRow*>(object))
        return new SidebarRowAccessible(row);
    if (auto* toast = qobject_cast<LumaroNotificationToast*>(object))
        return new ToastAccessible(toast);
    if (auto* confirmation = qobject_cast<LumaroConfirmationDialog*>(object))
        return new ConfirmationAccessible(confirmation);
    // A glass button is covered only when it shows nothing but its symbol; one with text keeps
    // Qt's default, which names it by its text.
    if (auto* player = qobject_cast<LumaroPlayerControlButton*>(object))
        return new SymbolButtonAccessible(player, &playerSymbol);
    if (auto* glass = qobject_cast<LumaroGlassButton*>(object); glass && glass->iconOnly())
        return new SymbolButtonAccessible(glass, &glassSymbol);
    return nullptr;
}

} // namespace

namespace {

class ItemListAccessible;

// One painted item of a list.
class PaintedItemAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    // `items` points into the owning list interface's AccessibleItems. That list deletes its items
    // in its destructor, so the pointer does not outlive them.
    PaintedItemAccessible(QWidget* widget, const AccessibleItems* items, int index)
        : m_widget(widget)
        , m_items(items)
        , m_index(index)
    {
    }

    // Validity follows the widget's lifetime and the current item count, so an item past a
    // shrunken count turns invalid rather than vanishing.
    bool isValid() const override { return m_widget && m_index < m_items->count(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_widget ? m_widget->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_widget); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override
    {
        if (!isValid())
            return {};
        if (t == QAccessible::Name)
            return m_items->name(m_index);
        if (t == QAccessible::Description && m_items->description)
            return m_items->description(m_index);
        return {};
    }
    void setText(QAccessible::Text, const QString&) override { }
    QRect rect() const override
    {
        if (!isValid() || !m_items->rect)
            return {};
        return accessibleShownRect(m_widget, m_items->rect(m_index));
    }
    QAccessible::Role role() const override { return m_items->itemRole; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        // An item is focusable only when the list reports a current item. It is focused only when
        // the widget has the keyboard and that item is the current one.
        s.focusable = bool(m_items->current);
        s.focused = m_widget->hasFocus() && m_items->current && m_items->current() == m_index;
        if (m_items->isSelected) {
            s.selectable = true;
            s.selected = m_items->isSelected(m_index);
        }
        s.invisible = !m_widget->isVisible();
        // An item is offscreen when its rectangle lies wholly outside the widget's visible region.
        if (m_items->rect)
            s.offscreen = !m_widget->visibleRegion().intersects(m_items->rect(m_index));
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }
    QStringList actionNames() const override { return { pressAction() }; }
    void doAction(const QString& name) override
    {
        // The press callback is optional; without it the press action does nothing.
        if (name == pressAction() && isValid() && m_widget->isEnabled() && m_items->press)
            m_items->press(m_index);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QPointer<QWidget> m_widget;
    const AccessibleItems* m_items;
    int m_index;
};

class ItemListAccessible : public QAccessibleWidget {
public:
    ItemListAccessible(QWidget* widget, AccessibleItems items)
        : QAccessibleWidget(widget, items.listRole)
        , m_items(std::move(items))
    {
    }
    ~ItemListAccessible() override
    {
        for (QAccessible::Id id : std::as_const(m_children))
            QAccessible::deleteAccessibleInterface(id);
    }
    QString text(QAccessible::Text t) const override
    {
        // A name or description set on the widget itself comes before the callbacks.
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty() && m_items.listName)
            return m_items.listName();
        if (t == QAccessible::Description && widget()->accessibleDescription().isEmpty() && m_items.listDescription)
            return m_items.listDescription();
        return QAccessibleWidget::text(t);
    }
    int itemCount() const { return m_items.count(); }
    // Painted items come first, then, if requested, the real child widgets. For example, 5 items
    // and 2 child widgets give 7 children: child(5) is the first widget, and child(7) is null.
    int childCount() const override { return itemCount() + widgetChildCount(); }
    QAccessibleInterface* child(int index) const override
    {
        if (index < 0)
            return nullptr;
        if (index >= itemCount())
            return index - itemCount() < widgetChildCount() ? QAccessibleWidget::child(index - itemCount()) : nullptr;
        // Items are cached by index in a hash, so any item can be created without its
        // predecessors.
        auto found = m_children.constFind(index);
        if (found == m_children.constEnd())
            found = m_children.insert(
                index, QAccessible::registerAccessibleInterface(new PaintedItemAccessible(widget(), &m_items, index)));
        return QAccessible::accessibleInterface(*found);
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        for (auto it = m_children.constBegin(); it != m_children.constEnd(); ++it) {
            if (QAccessible::accessibleInterface(it.value()) == child)
                return it.key() < itemCount() ? it.key() : -1;
        }
        const int widgetIndex = m_items.includesChildWidgets ? QAccessibleWidget::indexOfChild(child) : -1;
        // A child widget's index is offset by the item count, matching child().
        return widgetIndex < 0 ? -1 : itemCount() + widgetIndex;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        const QPoint local = widget()->mapFromGlobal(QPoint(x, y));
        // Painted items are hit-tested before child widgets; their rectangles are in widget
        // coordinates.
        for (int i = 0; m_items.rect && i < itemCount(); ++i) {
            if (m_items.rect(i).contains(local))
                return child(i);
        }
        return m_items.includesChildWidgets ? QAccessibleWidget::childAt(x, y) : nullptr;
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        // While one of its items has the keyboard, the item is the focused one, not the list too: a
        // reader that keeps what it read is told only that the item lost the focus when the
        // keyboard leaves, and would go on hearing the list focused beside what has it.
        if (s.focused && m_items.current) {
            const int current = m_items.current();
            if (current >= 0 && current < itemCount())
                s.focused = false;
        }
        return s;
    }
    QAccessibleInterface* focusChild() const override
    {
        // While the widget has the keyboard, the reader's focus goes to the current item rather
        // than to the list.
        if (widget()->hasFocus() && m_items.current) {
            const int current = m_items.current();
            if (current >= 0 && current < itemCount())
                return child(current);
        }
        return QAccessibleWidget::focusChild();
    }

private:
    int widgetChildCount() const { return m_items.includesChildWidgets ? QAccessibleWidget::childCount() : 0; }

    AccessibleItems m_items;
    mutable QHash<int, QAccessible::Id> m_children;
};

} // namespace

// This clips an item's rectangle to the part of the widget that shows it, then maps that part to
// the screen. If nothing of the item is visible, the whole rectangle is kept.
QRect accessibleShownRect(const QWidget* widget, const QRect& local)
{
    QRect shown = local;
    if (widget->isVisible()) {
        QRect clear = widget->visibleRegion().boundingRect();
        // Only what hides it: a fade at a list's bottom leaves what is under it readable.
        if (const int covered = lumaroFloatingCoverBottom(widget, false); covered > 0)
            clear.setBottom(std::min(clear.bottom(), widget->height() - 1 - covered));
        if (const QRect part = local.intersected(clear); !part.isEmpty())
            shown = part;
    }
    return QRect(widget->mapToGlobal(shown.topLeft()), shown.size());
}

QAccessibleInterface* accessibleItemList(QWidget* widget, AccessibleItems items)
{
    // The caller returns this from its own accessibility factory; the interface keeps the
    // callbacks for as long as it lives.
    return new ItemListAccessible(widget, std::move(items));
}

void announceFocusedItem(QWidget* widget, int item)
{
    // A negative item means nothing is current, and nothing is sent without an active reader or
    // while the widget lacks the focus.
    if (!QAccessible::isActive() || !widget->hasFocus() || item < 0)
        return;
    QAccessibleEvent focus(widget, QAccessible::Focus);
    // The child index counts painted items from 0, the same numbering that
    // ItemListAccessible::child uses.
    focus.setChild(item);
    QAccessible::updateAccessibility(&focus);
}

void announceFocusInOnItem(QWidget* widget, std::function<int()> item)
{
    if (!QAccessible::isActive())
        return;
    // Qt names the widget itself once the focus-in handler has returned; told after that, a screen
    // reader's focus rests on the item, not on the bare list.
    QTimer::singleShot(0, widget, [w = QPointer<QWidget>(widget), item = std::move(item)] {
        if (w && w->hasFocus())
            announceFocusedItem(w, item());
    });
}

void installAccessibleFactoryOnce(QAccessible::InterfaceFactory factory)
{
    // Each distinct factory is installed once per run, however often this is called.
    static QList<QAccessible::InterfaceFactory> installed;
    if (installed.contains(factory))
        return;
    installed.append(factory);
    QAccessible::installFactory(factory);
}

void installKitAccessibility()
{
    static bool installed = false;
    // Only the first call installs the kit factory and the keyboard access.
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(&kitAccessibleFactory);
    installKeyboardAccess();
}

} // namespace lumaro
