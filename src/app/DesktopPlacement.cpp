#include "app/DesktopPlacement.h"

#include <QByteArray>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <QWindow>

#ifdef LUMARO_HAS_XCB
#include "app/XcbAtom.h"
#endif

namespace lumaro::DesktopPlacement {

namespace {

constexpr quint32 allDesktops = 0xFFFFFFFF;

#ifdef LUMARO_HAS_XCB
xcb_connection_t* connection()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

using lumaro::xcb::atom;

xcb_window_t rootWindow(xcb_connection_t* c)
{
    const xcb_setup_t* setup = xcb_get_setup(c);
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
    return screens.rem ? screens.data->root : xcb_window_t(XCB_WINDOW_NONE);
}

std::optional<quint32> cardinal(xcb_connection_t* c, xcb_window_t window, const char* name)
{
    const xcb_atom_t property = atom(c, name);
    if (property == XCB_ATOM_NONE || window == XCB_WINDOW_NONE)
        return std::nullopt;
    xcb_get_property_reply_t* reply
        = xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, XCB_ATOM_CARDINAL, 0, 1), nullptr);
    std::optional<quint32> value;
    if (reply && reply->format == 32 && xcb_get_property_value_length(reply) >= 4)
        value = *static_cast<const quint32*>(xcb_get_property_value(reply));
    free(reply);
    return value;
}

// Before the window is mapped the property itself is the request; afterwards the window manager
// is asked with a client message (it owns the property then).
void setDesktopNow(QWidget* widget, quint32 desktop, bool mapped)
{
    xcb_connection_t* c = connection();
    if (!c || !widget)
        return;
    const auto window = xcb_window_t(widget->winId());
    const xcb_atom_t property = atom(c, "_NET_WM_DESKTOP");
    if (property == XCB_ATOM_NONE)
        return;
    if (!mapped) {
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, property, XCB_ATOM_CARDINAL, 32, 1, &desktop);
    } else {
        xcb_client_message_event_t event {};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = property;
        event.data.data32[0] = desktop;
        event.data.data32[1] = 1; // a normal application
        xcb_send_event(c, 0, rootWindow(c), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
            reinterpret_cast<const char*>(&event));
    }
    xcb_flush(c);
}

constexpr const char* pendingProperty = "lumaroDesktopOnShow";

// Runs once when the widget is shown: its native window exists then, made by Qt's own show (which
// knows how the window will be drawn), and is not yet mapped. Not the widget's child: a main
// window takes its children's comings and goings for its own bars.
class OnFirstShow : public QObject {
public:
    OnFirstShow(QWidget* widget, quint32 desktop)
        : QObject(qApp)
        , m_widget(widget)
        , m_desktop(desktop)
    {
        widget->installEventFilter(this);
        connect(widget, &QObject::destroyed, this, &QObject::deleteLater);
    }
    void setDesktop(quint32 desktop) { m_desktop = desktop; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_widget && event->type() == QEvent::Show) {
            watched->removeEventFilter(this);
            m_widget->setProperty(pendingProperty, QVariant());
            setDesktopNow(m_widget, m_desktop, false);
            deleteLater();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QWidget> m_widget;
    quint32 m_desktop;
};

// Making the native window here, ahead of Qt's show, gave a dialog over the video window a surface
// that can't be composed with OpenGL: the main window then stopped repainting. A window not made
// yet gets its desktop as it is first shown.
void setDesktop(QWidget* widget, quint32 desktop)
{
    if (!widget)
        return;
    if (!widget->testAttribute(Qt::WA_WState_Created)) {
        auto* pending = static_cast<OnFirstShow*>(widget->property(pendingProperty).value<QObject*>());
        if (pending) {
            pending->setDesktop(desktop);
            return;
        }
        widget->setProperty(pendingProperty, QVariant::fromValue(static_cast<QObject*>(new OnFirstShow(widget, desktop))));
        return;
    }
    setDesktopNow(widget, desktop, widget->isVisible());
}
#endif

} // namespace

bool joinsAllDesktops()
{
    return qgetenv("LUMARO_ACTIVE_SPACE_QA") == "1";
}

void windowCreated(QWidget* window)
{
#ifdef LUMARO_HAS_XCB
    if (joinsAllDesktops())
        setDesktop(window, allDesktops);
#else
    Q_UNUSED(window);
#endif
}

void presenting(QWidget* window)
{
#ifdef LUMARO_HAS_XCB
    if (joinsAllDesktops() || !connection())
        return;
    if (const auto desktop = currentDesktop(); desktop && windowDesktop(window) != desktop)
        setDesktop(window, *desktop);
#else
    Q_UNUSED(window);
#endif
}

std::optional<quint32> windowDesktop(QWidget* window)
{
#ifdef LUMARO_HAS_XCB
    if (xcb_connection_t* c = connection(); c && window && window->internalWinId())
        return cardinal(c, xcb_window_t(window->internalWinId()), "_NET_WM_DESKTOP");
#else
    Q_UNUSED(window);
#endif
    return std::nullopt;
}

std::optional<quint32> currentDesktop()
{
#ifdef LUMARO_HAS_XCB
    if (xcb_connection_t* c = connection())
        return cardinal(c, rootWindow(c), "_NET_CURRENT_DESKTOP");
#endif
    return std::nullopt;
}

} // namespace lumaro::DesktopPlacement
