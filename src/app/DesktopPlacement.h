#pragma once

#include <QtGlobal>
#include <optional>

class QWidget;

namespace lumaro::DesktopPlacement {

// LUMARO_ACTIVE_SPACE_QA is exactly "1": windows join every desktop instead of moving to the
// current one. Read at each call.
bool joinsAllDesktops();

// A new window, before it is first shown: with the switch it joins every desktop.
void windowCreated(QWidget* window);
// A window being presented: without the switch it moves to the desktop in use.
void presenting(QWidget* window);

// The window's desktop as the X11 window manager protocol records it (0xFFFFFFFF: every desktop);
// nothing off X11 or when none is recorded.
std::optional<quint32> windowDesktop(QWidget* window);
// The desktop in use, as the window manager announces it on the root window.
std::optional<quint32> currentDesktop();

} // namespace lumaro::DesktopPlacement
