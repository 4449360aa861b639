/*
 * Answers whether a top-level window can be partly see-through. A value fixed by tests wins; any
 * platform other than xcb answers yes; on xcb the answer is whether some client owns the
 * compositing-manager selection for the screen named in DISPLAY. The four libxcb calls this needs
 * are resolved once with dlopen and kept in a function-local static. If the library or any of the
 * four symbols is missing, the X11 check answers no.
 */
#include "ui/kit/WindowTranslucency.h"

#include <QByteArray>
#include <QGuiApplication>
#include <qguiapplication_platform.h>

#include <dlfcn.h>
#include <xcb/xcb.h>

#include <cstdlib>

namespace lumaro {

namespace {

// A function-local static, so the override exists before first use; it starts empty, and the
// testing setter fills or clears it.
std::optional<bool>& forcedAnswer()
{
    static std::optional<bool> answer;
    return answer;
}

// libxcb is what Qt's own X11 support runs on; it is looked up at run time so that the
// application needs no X11 library of its own to start elsewhere.
struct Xcb {
    decltype(&xcb_intern_atom) internAtom = nullptr;
    decltype(&xcb_intern_atom_reply) internAtomReply = nullptr;
    decltype(&xcb_get_selection_owner) getSelectionOwner = nullptr;
    decltype(&xcb_get_selection_owner_reply) getSelectionOwnerReply = nullptr;

    static const Xcb* load()
    {
        // The lambda runs once for the whole run; later calls reuse its result, including a failed
        // load.
        static const Xcb xcb = [] {
            Xcb x;
            void* handle = dlopen("libxcb.so.1", RTLD_LAZY | RTLD_LOCAL);
            // Without the library every pointer stays null, so load() returns nullptr on this and
            // every later call.
            if (!handle)
                return x;
            x.internAtom = reinterpret_cast<decltype(x.internAtom)>(dlsym(handle, "xcb_intern_atom"));
            x.internAtomReply = reinterpret_cast<decltype(x.internAtomReply)>(dlsym(handle, "xcb_intern_atom_reply"));
            x.getSelectionOwner
                = reinterpret_cast<decltype(x.getSelectionOwner)>(dlsym(handle, "xcb_get_selection_owner"));
            x.getSelectionOwnerReply
                = reinterpret_cast<decltype(x.getSelectionOwnerReply)>(dlsym(handle, "xcb_get_selection_owner_reply"));
            return x;
        }();
        // Callers get the table only when all four symbols resolved; a partial load counts as no
        // libxcb.
        return xcb.internAtom && xcb.internAtomReply && xcb.getSelectionOwner && xcb.getSelectionOwnerReply ? &xcb
                                                                                                            : nullptr;
    }
};

// The X screen of the connection, from DISPLAY (":0.1" is screen 1).
int xScreenNumber()
{
    const QByteArray display = qgetenv("DISPLAY");
    const int colon = display.lastIndexOf(':');
    // The search for the dot starts at the last colon, so dots in a host name are skipped:
    // "a.b:0.1" gives 1, "a.b:0" gives 0. With no colon it starts at 0.
    const int dot = display.indexOf('.', colon < 0 ? 0 : colon);
    if (dot < 0)
        return 0;
    bool ok = false;
    const int screen = display.mid(dot + 1).toInt(&ok);
    // A screen part that is not a number, or is negative, falls back to screen 0.
    return ok && screen >= 0 ? screen : 0;
}

// A compositing manager owns the selection _NET_WM_CM_S<screen> while it runs.
bool x11CompositorRunning()
{
#if QT_CONFIG(xcb)
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    const Xcb* xcb = Xcb::load();
    // Without a native X11 interface, a connection or libxcb, no compositor is assumed.
    if (!x11 || !x11->connection() || !xcb)
        return false;
    xcb_connection_t* connection = x11->connection();
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(xScreenNumber());
    // only_if_exists is 1, so nothing is interned: if no client ever made the name, the reply's
    // atom is NONE and nobody can own the selection.
    const xcb_intern_atom_cookie_t atomCookie = xcb->internAtom(connection, 1, uint16_t(name.size()), name.constData());
    xcb_intern_atom_reply_t* atomReply = xcb->internAtomReply(connection, atomCookie, nullptr);
    if (!atomReply)
        return false;
    const xcb_atom_t atom = atomReply->atom;
    // xcb replies are malloc'd and belong to the caller; the atom is copied out before the free.
    std::free(atomReply);
    if (atom == XCB_ATOM_NONE)
        return false;
    const xcb_get_selection_owner_cookie_t ownerCookie = xcb->getSelectionOwner(connection, atom);
    xcb_get_selection_owner_reply_t* ownerReply = xcb->getSelectionOwnerReply(connection, ownerCookie, nullptr);
    if (!ownerReply)
        return false;
    const bool owned = ownerReply->owner != XCB_WINDOW_NONE;
    std::free(ownerReply);
    return owned;
#else
    return false;
#endif
}

} // namespace

bool lumaroTranslucentWindowsAvailable()
{
    if (forcedAnswer())
        return *forcedAnswer();
    // Only X11 is queried; every other platform name falls through to yes.
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        return x11CompositorRunning();
    return true;
}

void setLumaroTranslucentWindowsAvailableForTesting(std::optional<bool> available)
{
    forcedAnswer() = available;
}

} // namespace lumaro
