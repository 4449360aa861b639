#pragma once

#include <QGuiApplication>
#include <QWidget>
#include <xcb/xcb.h>

namespace lumaro::test {

// Maps or unmaps the window on the X server behind Qt's back, as a window manager does when it
// minimises a window or leaves its workspace: Qt still calls it visible, but paints nothing.
inline void setMapped(QWidget* window, bool mapped)
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (mapped)
        xcb_map_window(x11->connection(), xcb_window_t(window->winId()));
    else
        xcb_unmap_window(x11->connection(), xcb_window_t(window->winId()));
    xcb_flush(x11->connection());
}

} // namespace lumaro::test
