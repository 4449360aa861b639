/*
 * Builds the actions for the full-screen menu item and the status item's menu, and maps a tray
 * activation to what it should do. Each action is created with `target` as its parent, so the
 * target owns it.
 */
#include "ui/commands/LumaroMenuItems.h"

#include <QAction>
#include <QKeySequence>

namespace lumaro::LumaroMenuItems {

QAction* fullScreenItem(const QString& title, QObject* target, std::function<void()> action)
{
    auto* item = new QAction(title, target);
    item->setShortcut(QKeySequence(Qt::CTRL | Qt::META | Qt::Key_F));
    // With a target, that target is the connection's context object, so the connection ends when
    // the target is destroyed. With no target, the item itself is the context.
    if (action)
        QObject::connect(item, &QAction::triggered, target ? target : item, [action] { action(); });
    return item;
}

QAction* statusMenuItem(const QString& title, QObject* target, std::function<void()> action)
{
    auto* item = new QAction(title, target);
    // Shortcut, check state and icon are each cleared explicitly, so an entry carries none of them
    // whatever the defaults are.
    item->setShortcut(QKeySequence());
    item->setCheckable(false);
    item->setChecked(false);
    item->setIcon(QIcon());
    item->setIconVisibleInMenu(false);
    if (action)
        QObject::connect(item, &QAction::triggered, target ? target : item, [action] { action(); });
    else
        item->setEnabled(false);
    return item;
}

LumaroStatusItemClickAction statusItemClickAction(QSystemTrayIcon::ActivationReason reason)
{
    // Only Context opens the menu. Trigger, DoubleClick, MiddleClick and Unknown all fall to
    // togglePlayback.
    return reason == QSystemTrayIcon::Context ? LumaroStatusItemClickAction::showMenu
                                              : LumaroStatusItemClickAction::togglePlayback;
}

} // namespace lumaro::LumaroMenuItems
