// Which desktop the windows go to, read back from the X server (under Xvfb): the desktop in use,
// or every desktop with LUMARO_ACTIVE_SPACE_QA=1.
#include "app/DesktopPlacement.h"
#include "app/LumaroApplication.h"
#include "support/KeyValueStore.h"
#include "support/TempStorageRoot.h"

#include <QDialog>
#include <QGuiApplication>
#include <QTest>
#include <xcb/xcb.h>

using namespace lumaro;

namespace {

// What a window manager announces: the desktop in use.
void announceCurrentDesktop(quint32 desktop)
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* c = x11->connection();
    const char name[] = "_NET_CURRENT_DESKTOP";
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, reply->atom, XCB_ATOM_CARDINAL, 32, 1, &desktop);
    free(reply);
    xcb_flush(c);
}

} // namespace

class TestDesktops : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        if (!qGuiApp->nativeInterface<QNativeInterface::QX11Application>())
            QSKIP("needs an X server");
        announceCurrentDesktop(2);
        QCOMPARE(DesktopPlacement::currentDesktop(), std::optional<quint32>(2));
    }

    void windowsGoToTheDesktopInUse()
    {
        qunsetenv("LUMARO_ACTIVE_SPACE_QA");
        TempStorageRoot home;
        MemoryKeyValueStore defaults;
        LumaroApplication app({ &defaults, nullptr, false });
        app.start();
        QCOMPARE(DesktopPlacement::windowDesktop(app.mainWindow()), std::optional<quint32>(2));
        app.showSettingsWindow();
        QCOMPARE(DesktopPlacement::windowDesktop(app.settingsWindow()), std::optional<quint32>(2));
    }

    void withTheSwitchWindowsJoinEveryDesktop_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("joins");
        QTest::newRow("1") << QByteArray("1") << true;
        QTest::newRow("true does not count") << QByteArray("true") << false;
        QTest::newRow("1 with a space does not count") << QByteArray("1 ") << false;
    }
    void withTheSwitchWindowsJoinEveryDesktop()
    {
        QFETCH(QByteArray, value);
        QFETCH(bool, joins);
        qputenv("LUMARO_ACTIVE_SPACE_QA", value);
        TempStorageRoot home;
        MemoryKeyValueStore defaults;
        LumaroApplication app({ &defaults, nullptr, false });
        app.start();
        const std::optional<quint32> expected = joins ? 0xFFFFFFFFu : 2u;
        QCOMPARE(DesktopPlacement::windowDesktop(app.mainWindow()), expected);
        // Presenting again leaves it where it is.
        app.showMainWindow();
        QCOMPARE(DesktopPlacement::windowDesktop(app.mainWindow()), expected);
        qunsetenv("LUMARO_ACTIVE_SPACE_QA");
    }
};

QTEST_MAIN(TestDesktops)
#include "xvfb_desktops.moc"
