// Which desktop the windows go to, read back from the X server (under Xvfb): the desktop in use,
// or every desktop with LUMARO_ACTIVE_SPACE_QA=1.
#include "CurrentDesktop.h"
#include "app/DesktopPlacement.h"
#include "app/LumaroApplication.h"
#include "support/KeyValueStore.h"
#include "support/TempStorageRoot.h"

#include <QDialog>
#include <QGuiApplication>
#include <QTest>

using namespace lumaro;
using lumaro::test::announceCurrentDesktop;

// Each test builds its own LumaroApplication over an in-memory defaults store and a temporary
// storage root, then reads back from the X server the desktop its window sits on.
class TestDesktops : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Skips the whole class off X11, since the desktop numbers come from the X server.
        if (!qGuiApp->nativeInterface<QNativeInterface::QX11Application>())
            QSKIP("needs an X server");
        // Sets the current desktop to 2 and checks DesktopPlacement reads it back, so a later
        // expected 2 means "the desktop in use", not a default.
        announceCurrentDesktop(2);
        QCOMPARE(DesktopPlacement::currentDesktop(), std::optional<quint32>(2));
    }

    void windowsGoToTheDesktopInUse()
    {
        // Cleared so a value left in the environment cannot move the windows onto every desktop.
        qunsetenv("LUMARO_ACTIVE_SPACE_QA");
        TempStorageRoot home;
        MemoryKeyValueStore defaults;
        LumaroApplication app({ &defaults, nullptr, false, {} });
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
        // Set before start() because the windows are placed as they appear; only the exact bytes
        // "1" count, so "true" or "1 " leave the window on desktop 2.
        qputenv("LUMARO_ACTIVE_SPACE_QA", value);
        TempStorageRoot home;
        MemoryKeyValueStore defaults;
        LumaroApplication app({ &defaults, nullptr, false, {} });
        app.start();
        // 0xFFFFFFFF is what the window reports when it sits on every desktop; otherwise it stays
        // on the current desktop, 2.
        const std::optional<quint32> expected = joins ? 0xFFFFFFFFu : 2u;
        QCOMPARE(DesktopPlacement::windowDesktop(app.mainWindow()), expected);
        // Presenting again leaves it where it is.
        app.showMainWindow();
        QCOMPARE(DesktopPlacement::windowDesktop(app.mainWindow()), expected);
        qunsetenv("LUMARO_ACTIVE_SPACE_QA");
    }
};

// QTEST_MAIN builds a GUI application, which qGuiApp in initTestCase needs.
QTEST_MAIN(TestDesktops)
#include "xvfb_desktops.moc"
