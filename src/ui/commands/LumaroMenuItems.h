#pragma once

#include "playback/StatusItemClick.h"

#include <QSystemTrayIcon>
#include <functional>

class QAction;
class QObject;
class QString;

namespace lumaro::LumaroMenuItems {

// The View menu's full-screen item: Ctrl+Meta+F (Control-Command-F on the Mac), nothing else.
// The action belongs to `target` and runs `action` on trigger.
QAction* fullScreenItem(const QString& title, QObject* target, std::function<void()> action);

// An entry of the status item's menu: no shortcut, no check mark and no icon in any state.
// Without an action the entry shows but does nothing (disabled).
QAction* statusMenuItem(const QString& title, QObject* target, std::function<void()> action);

// A tray activation: the context click opens the menu, every other one toggles playback.
LumaroStatusItemClickAction statusItemClickAction(QSystemTrayIcon::ActivationReason reason);

} // namespace lumaro::LumaroMenuItems
