/*
 * Tests the LumaroMenuItems factories and LumaroMainStudyCommandContext::isAvailable. Each item is
 * built under a plain QObject owner with a lambda that counts triggers. The test checks the item's
 * parent, text, shortcut, check state and icon, then triggers it once to prove the callback is
 * wired. Tray activation reasons are mapped to click actions. Three widget kinds share one window
 * to show which one holding focus blocks the study commands.
 */
#include "playback/PlaybackCommandRouting.h"
#include "ui/commands/LumaroMenuItems.h"

#include <QAction>
#include <QKeySequence>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using namespace lumaro;

class TestLumaroMenuItems : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void fullScreenItemAnswersToControlCommandFOnly()
    {
        QObject owner;
        int triggered = 0;
        QAction* item
            = LumaroMenuItems::fullScreenItem(QStringLiteral("Enter Full Screen"), &owner, [&] { ++triggered; });
        QCOMPARE(item->parent(), &owner);
        QCOMPARE(item->text(), QStringLiteral("Enter Full Screen"));
        // Qt::CTRL maps to Command and Qt::META to Control on macOS, so this is Control-Command-F.
        // The next two checks rule out plain Ctrl+F and any second shortcut.
        QCOMPARE(item->shortcut(), QKeySequence(Qt::CTRL | Qt::META | Qt::Key_F));
        QVERIFY(item->shortcut() != QKeySequence(Qt::CTRL | Qt::Key_F));
        QCOMPARE(item->shortcuts().size(), 1);
        item->trigger();
        QCOMPARE(triggered, 1);
    }

    void statusMenuItemsShowNoMarkOrImage()
    {
        QObject owner;
        int triggered = 0;
        QAction* item = LumaroMenuItems::statusMenuItem(QStringLiteral("Open Lumaro"), &owner, [&] { ++triggered; });
        // A status item carries no shortcut, check mark or icon, and is enabled when it has a
        // callback.
        QVERIFY(item->shortcut().isEmpty());
        QVERIFY(!item->isCheckable());
        QVERIFY(!item->isChecked());
        QVERIFY(item->icon().isNull());
        QVERIFY(!item->isIconVisibleInMenu());
        QVERIFY(item->isEnabled());
        item->trigger();
        QCOMPARE(triggered, 1);

        // A null callback gives a disabled item, which serves as a plain label.
        QAction* label = LumaroMenuItems::statusMenuItem(QStringLiteral("Playing"), &owner, nullptr);
        QVERIFY(!label->isEnabled());
    }

    void trayActivation()
    {
        // Context (a secondary click) opens the menu, while a single click and a double click both
        // toggle playback.
        QCOMPARE(
            LumaroMenuItems::statusItemClickAction(QSystemTrayIcon::Context), LumaroStatusItemClickAction::showMenu);
        QCOMPARE(LumaroMenuItems::statusItemClickAction(QSystemTrayIcon::Trigger),
            LumaroStatusItemClickAction::togglePlayback);
        QCOMPARE(LumaroMenuItems::statusItemClickAction(QSystemTrayIcon::DoubleClick),
            LumaroStatusItemClickAction::togglePlayback);
    }

    void textInputsBlockTheStudyCommands()
    {
        QWidget window;
        QLineEdit line(&window);
        QPlainTextEdit text(&window);
        QPushButton button(&window);
        // Only the last argument changes between the three checks. A line edit or plain-text edit
        // there makes the commands unavailable, while a push button leaves them available.
        QVERIFY(!LumaroMainStudyCommandContext::isAvailable(true, &window, &window, &line));
        QVERIFY(!LumaroMainStudyCommandContext::isAvailable(true, &window, &window, &text));
        QVERIFY(LumaroMainStudyCommandContext::isAvailable(true, &window, &window, &button));
    }
};

QTEST_MAIN(TestLumaroMenuItems)
#include "tst_lumaro_menu_items.moc"
