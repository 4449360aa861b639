// For the tests on a virtual X server (they link XCB).
#pragma once

#include "app/XcbAtom.h"

#include <QGuiApplication>

namespace lumaro::test {

// What a window manager announces: the desktop in use (windows are then moved to it as shown).
// Nothing without an X server.
inline void announceCurrentDesktop(quint32 desktop)
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11)
        return;
    xcb_connection_t* c = x11->connection();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_change_property(
        c, XCB_PROP_MODE_REPLACE, root, xcb::atom(c, "_NET_CURRENT_DESKTOP"), XCB_ATOM_CARDINAL, 32, 1, &desktop);
    xcb_flush(c);
}

} // namespace lumaro::test
