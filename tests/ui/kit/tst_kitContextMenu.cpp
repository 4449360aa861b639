/*
 * Tests the kit's context menu in two layers. First, the builder's pure helpers (width,
 * actionability, row look, row geometry) are checked against fixed numbers. Then real QMenus built
 * from item lists are shown and driven by mouse, keyboard and accessibility queries.
 * LumaroContextMenuBuilder::menu turns items into a QMenu whose rows are LumaroContextMenuItemView
 * widgets held by QWidgetActions, and lumaroContextMenu gives a target widget a presenter that
 * opens such a menu. Tests that own a menu themselves turn off WA_DeleteOnClose so the unique_ptr,
 * not the close, frees it.
 */
#include "ui/kit/ContextMenu.h"
#include "ui/kit/WindowTranslucency.h"

#include <QAccessible>
#include <QApplication>
#include <QEnterEvent>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWidgetAction>

using namespace lumaro;

namespace {

// Counts only QWidgetActions, so separators are skipped and index 1 means the second row, not a
// divider; gives nullptr when there are fewer rows or the widget is not a row view.
LumaroContextMenuItemView* rowAt(QMenu* menu, int index)
{
    int i = 0;
    for (QAction* action : menu->actions()) {
        if (auto* wa = qobject_cast<QWidgetAction*>(action)) {
            // Post-increment compares before counting, so index 0 matches the first widget action.
            if (i++ == index)
                return qobject_cast<LumaroContextMenuItemView*>(wa->defaultWidget());
        }
    }
    return nullptr;
}

} // namespace

class TestKitContextMenu : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The widest title plus 44 px, rounded up, with 152 as the floor: 200 gives 244, 300 gives
    // 344, 120.2 gives 164.2 and so 165, and 40 + 44 = 84 stays at 152.
    void width_data()
    {
        QTest::addColumn<QList<qreal>>("titleWidths");
        QTest::addColumn<int>("expected");
        QTest::newRow("no buttons") << QList<qreal> {} << 152;
        QTest::newRow("short title") << QList<qreal> { 40 } << 152;
        QTest::newRow("200 wide") << QList<qreal> { 200 } << 244;
        QTest::newRow("rounded up") << QList<qreal> { 120.2, 99 } << 165;
        QTest::newRow("widest wins") << QList<qreal> { 10, 300, 20 } << 344;
    }
    void width()
    {
        QFETCH(QList<qreal>, titleWidths);
        QFETCH(int, expected);
        // The leading divider adds nothing, as the "no buttons" row still expects the 152 floor.
        QList<LumaroContextMenuItem> items { LumaroContextMenuItem::divider() };
        QHash<QString, qreal> widths;
        for (int i = 0; i < titleWidths.size(); ++i) {
            // Titles are the index strings so the measuring lambda can look each width up by
            // title.
            const QString title = QString::number(i);
            widths.insert(title, titleWidths[i]);
            // Entries without an action still count towards the width.
            items << LumaroContextMenuItem::button(
                title, i % 2 ? std::function<void()> {} : [] {});
        }
        // A measure function stands in for font metrics, so the expected numbers hold whatever
        // fonts are installed; an unknown title measures 0.
        QCOMPARE(LumaroContextMenuBuilder::width(items, [&](const QString& t) { return widths.value(t); }), expected);
    }

    // An entry counts only if it carries an action, whether or not it is enabled, so a disabled
    // destructive row with an action still makes the list actionable.
    void actionable_data()
    {
        QTest::addColumn<QList<LumaroContextMenuItem>>("items");
        QTest::addColumn<bool>("expected");
        QTest::newRow("empty") << QList<LumaroContextMenuItem> {} << false;
        QTest::newRow("dividers only") << QList { LumaroContextMenuItem::divider(), LumaroContextMenuItem::divider() }
                                       << false;
        QTest::newRow("no actions") << QList { LumaroContextMenuItem::button("A"), LumaroContextMenuItem::button("B") }
                                    << false;
        QTest::newRow("disabled with action")
            << QList { LumaroContextMenuItem::button("A", LumaroContextMenuItem::Role::destructive, false, [] {}) }
            << true;
    }
    void actionable()
    {
        QFETCH(QList<LumaroContextMenuItem>, items);
        QFETCH(bool, expected);
        QCOMPARE(LumaroContextMenuBuilder::hasActionableEntry(items), expected);
        QWidget target;
        auto* presenter = lumaroContextMenu(&target, items);
        // presentMenu returns nullptr when nothing is actionable, so it must agree with
        // hasActionableEntry for every row.
        QMenu* menu = presenter->presentMenu(QPoint(10, 10));
        QCOMPARE(menu != nullptr, expected);
        if (menu)
            menu->close();
    }

    // Hover lights the row fully, a press dims the light to 0.86, and a disabled row stays unlit
    // with disabled text even while hovered and pressed.
    void rowLook_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("hovered");
        QTest::addColumn<bool>("pressed");
        QTest::addColumn<bool>("highlighted");
        QTest::addColumn<double>("alpha");
        QTest::addColumn<int>("text");
        using T = LumaroContextMenuRowLook::Text;
        QTest::newRow("idle") << true << false << false << false << 0.0 << int(T::label);
        QTest::newRow("hovered") << true << true << false << true << 1.0 << int(T::onAccent);
        QTest::newRow("pressed") << true << true << true << true << 0.86 << int(T::onAccent);
        QTest::newRow("disabled hovered") << false << true << true << false << 0.0 << int(T::disabled);
    }
    void rowLook()
    {
        QFETCH(bool, enabled);
        QFETCH(bool, hovered);
        QFETCH(bool, pressed);
        QFETCH(bool, highlighted);
        QFETCH(double, alpha);
        QFETCH(int, text);
        const auto look = LumaroContextMenuBuilder::rowLook(enabled, hovered, pressed);
        QCOMPARE(look.highlighted, highlighted);
        QCOMPARE(look.highlightAlpha, alpha);
        QCOMPARE(int(look.text), text);
    }

    // For a 152×30 row, the highlight is inset 6 px across and 3 px down (140×24). The title
    // starts 22 px in, is 112 wide, and sits at (30−16)/2 = 7. A 30 px row leaves no room, so the
    // title width comes out 0.
    void rowGeometry()
    {
        QCOMPARE(LumaroContextMenuBuilder::highlightRect(QSizeF(152, 30)), QRectF(6, 3, 140, 24));
        QCOMPARE(LumaroContextMenuBuilder::titleRect(QSizeF(152, 30), 16), QRectF(22, 7, 112, 16));
        QCOMPARE(LumaroContextMenuBuilder::titleRect(QSizeF(30, 30), 16).width(), 0.0);
    }

    void menuDrawsItsOwnPanel_data()
    {
        QTest::addColumn<bool>("translucent");
        QTest::newRow("compositing") << true;
        QTest::newRow("X11 without a compositor") << false;
    }
    // Runs with translucent windows forced on and then off: a rounded card with a shadow on clear
    // margins, or a square panel with no transparent pixel.
    void menuDrawsItsOwnPanel()
    {
        QFETCH(bool, translucent);
        setLumaroTranslucentWindowsAvailableForTesting(translucent);
        const QList items { LumaroContextMenuItem::button("Open", [] {}), LumaroContextMenuItem::divider(),
            LumaroContextMenuItem::button("Delete", [] {}) };
        std::unique_ptr<QMenu> menu(LumaroContextMenuBuilder::menu(items));
        // Keeps the menu alive after close() so the unique_ptr stays its only deleter.
        menu->setAttribute(Qt::WA_DeleteOnClose, false);
        menu->popup(QPoint(200, 200));
        QTRY_VERIFY(menu->isVisible());
        QVERIFY(menu->windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(menu->testAttribute(Qt::WA_TranslucentBackground), translucent);
        const QImage image = menu->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        // The union of the first and last rows' geometry spans every row, divider included.
        const QRect rows = menu->actionGeometry(menu->actions().first()) | menu->actionGeometry(menu->actions().last());
        // A pixel just inside the rows' top-left corner, on the panel fill rather than a
        // highlight.
        const QColor fill = image.pixelColor(rows.left() + 2, rows.top() + 1);
        QCOMPARE(fill.alpha(), 255);
        // The divider is a rule across its row.
        const QRect divider = menu->actionGeometry(menu->actions().at(1));
        QVERIFY(image.pixelColor(divider.center().x(), divider.center().y()) != fill);
        if (translucent) {
            // A rounded card: its corner is cut, its shadow falls below it, and the rest of the
            // window is clear.
            const QMargins room = menu->contentsMargins();
            // The card's top edge lies panelPadding above the content margin; at its corner the
            // rounding leaves the pixel mostly transparent.
            const QPoint cardTopLeft(room.left(), room.top() - LumaroContextMenuBuilder::panelPadding);
            QVERIFY(qAlpha(image.pixel(cardTopLeft)) < 128);
            QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
            // The card's bottom edge lies panelPadding below the content margin; two pixels under
            // it the shadow still has some alpha.
            const int cardBottom = image.height() - room.bottom() + LumaroContextMenuBuilder::panelPadding;
            QVERIFY(qAlpha(image.pixel(image.width() / 2, cardBottom + 2)) > 0);
            QVERIFY(QRect(QPoint(0, 0), image.size()).contains(rows));
        } else {
            // Square and opaque to the last pixel, so there is nothing to show black.
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    QCOMPARE(qAlpha(image.pixel(x, y)), 255);
            // Square: the top-left corner matches the top middle, with no rounding cut out of it.
            QCOMPARE(image.pixel(0, 0), image.pixel(image.width() / 2, 0));
        }
        menu->close();
        setLumaroTranslucentWindowsAvailableForTesting(std::nullopt);
    }

    void menuRowsAndSeparators()
    {
        const QList items { LumaroContextMenuItem::button("Open", [] {}), LumaroContextMenuItem::divider(),
            LumaroContextMenuItem::button("No action"),
            LumaroContextMenuItem::button("Delete", LumaroContextMenuItem::Role::destructive, true, [] {}) };
        std::unique_ptr<QMenu> menu(LumaroContextMenuBuilder::menu(items));
        menu->setAttribute(Qt::WA_DeleteOnClose, false);
        const auto actions = menu->actions();
        // The "No action" button gets no entry at all, so four items give three actions and row 1
        // is Delete.
        QCOMPARE(actions.size(), 3);
        QVERIFY(actions[1]->isSeparator());
        auto* first = rowAt(menu.get(), 0);
        QVERIFY(first);
        QCOMPARE(first->title(), QString("Open"));
        // Every row asks for the whole menu's width and a 30 px height.
        QCOMPARE(first->sizeHint(), QSize(LumaroContextMenuBuilder::width(items), 30));
        QCOMPARE(rowAt(menu.get(), 1)->role(), LumaroContextMenuItem::Role::destructive);
    }

    void clickRunsActionAfterClose()
    {
        QWidget target;
        target.resize(200, 100);
        target.show();
        QVERIFY(QTest::qWaitForWindowExposed(&target));
        int runs = 0;
        bool menuOpenWhenRun = true;
        // QPointer, because the menu deletes itself on close and the action's lambda reads it
        // afterwards.
        QPointer<QMenu> menu;
        auto* presenter = lumaroContextMenu(&target, { LumaroContextMenuItem::button("Open", [&] {
            ++runs;
            menuOpenWhenRun = menu && menu->isVisible();
        }) });
        menu = presenter->presentMenu(target.mapToGlobal(QPoint(20, 20)));
        QVERIFY(menu);
        QTRY_VERIFY(menu->isVisible());
        auto* row = rowAt(menu, 0);
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(30, 15));
        QCOMPARE(runs, 0); // never inside the menu's own event handling
        QTRY_COMPARE(runs, 1);
        // By the time the action ran, the menu had already closed.
        QVERIFY(!menuOpenWhenRun);
    }

    void keyboardChoosesARow()
    {
        QWidget target;
        target.resize(200, 100);
        target.show();
        QVERIFY(QTest::qWaitForWindowExposed(&target));
        QStringList chosen;
        auto* presenter = lumaroContextMenu(&target,
            { LumaroContextMenuItem::button("Open", [&] { chosen << "Open"; }),
                LumaroContextMenuItem::button(
                    "Off", LumaroContextMenuItem::Role::standard, false, [&] { chosen << "Off"; }),
                LumaroContextMenuItem::button("Delete", [&] { chosen << "Delete"; }) });
        QPointer<QMenu> menu = presenter->presentMenu(target.mapToGlobal(QPoint(20, 20)));
        QTRY_VERIFY(menu->isVisible());
        // After two Downs the lit row is the third, Delete; Return runs only that one, and the
        // disabled row's action never runs.
        QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Down);
        // The menu keeps the keyboard (no row of it takes it); its current row is lit.
        QVERIFY(!qobject_cast<LumaroContextMenuItemView*>(QApplication::focusWidget()));
        QVERIFY(rowAt(menu, 2)->isHovered() && !rowAt(menu, 0)->isHovered());
        QTest::keyClick(menu, Qt::Key_Return);
        QTRY_COMPARE(chosen.size(), 1);
        QCOMPARE(chosen[0], QString("Delete")); // the disabled row is skipped
        // Choosing a row closes and deletes the menu, which clears the QPointer.
        QTRY_VERIFY(!menu);
    }

    // Asked for by a key, the menu starts on its first row: a screen reader reads that row at once,
    // and each move to another row once (the menu's item; no inner part of it takes the keyboard).
    // The pointer over a row makes it the one the arrows go on from.
    void aMenuAskedForByAKeyStartsOnItsFirstRow()
    {
        QWidget target;
        target.resize(200, 100);
        target.show();
        QVERIFY(QTest::qWaitForWindowExposed(&target));
        // Makes the target the active window so the key press reaches it.
        QApplication::setActiveWindow(&target);
        QStringList chosen;
        lumaroContextMenu(&target,
            { LumaroContextMenuItem::button("Open", [&] { chosen << "Open"; }),
                LumaroContextMenuItem::button("Edit", [&] { chosen << "Edit"; }),
                LumaroContextMenuItem::button("Delete", [&] { chosen << "Delete"; }) });
        target.setFocus();
        // Shift+F10 is the keyboard request for a context menu, so no pointer position comes with
        // it.
        QTest::keyClick(&target, Qt::Key_F10, Qt::ShiftModifier);
        QMenu* menu = nullptr;
        // The key path hands back no menu, so it is found among the visible top-level widgets.
        for (QWidget* w : QApplication::topLevelWidgets())
            menu = qobject_cast<QMenu*>(w) && w->isVisible() ? static_cast<QMenu*>(w) : menu;
        QVERIFY(menu);
        QAccessibleInterface* items = QAccessible::queryAccessibleInterface(menu);
        // Names of the menu's accessible children that report focus; exactly one is expected at a
        // time.
        const auto focusedItems = [&] {
            QStringList names;
            for (int i = 0; i < items->childCount(); ++i)
                if (items->child(i)->state().focused)
                    names << items->child(i)->text(QAccessible::Name);
            return names;
        };
        QCOMPARE(focusedItems(), QStringList { QStringLiteral("Open") });
        QVERIFY(rowAt(menu, 0)->isHovered());
        QTest::keyClick(menu, Qt::Key_Down);
        QCOMPARE(focusedItems(), QStringList { QStringLiteral("Edit") });
        QVERIFY(!qobject_cast<LumaroContextMenuItemView*>(QApplication::focusWidget()));
        QVERIFY(rowAt(menu, 1)->isHovered() && !rowAt(menu, 0)->isHovered());
        // The pointer comes over the last row; Up goes on from there.
        QEnterEvent enter(QPointF(20, 10), QPointF(20, 10), QPointF(20, 10));
        QApplication::sendEvent(rowAt(menu, 2), &enter);
        QTest::keyClick(menu, Qt::Key_Up);
        QCOMPARE(focusedItems(), QStringList { QStringLiteral("Edit") });
        // Space activates the current row, as Return does.
        QTest::keyClick(menu, Qt::Key_Space);
        QTRY_COMPARE(chosen, QStringList { QStringLiteral("Edit") });
    }

    void disabledAndDraggedOutRowsDoNothing()
    {
        int runs = 0;
        const QList items { LumaroContextMenuItem::button(
                                "Off", LumaroContextMenuItem::Role::standard, false, [&] { ++runs; }),
            LumaroContextMenuItem::button("On", [&] { ++runs; }) };
        std::unique_ptr<QMenu> menu(LumaroContextMenuBuilder::menu(items));
        menu->setAttribute(Qt::WA_DeleteOnClose, false);
        auto* disabled = rowAt(menu.get(), 0);
        auto* enabled = rowAt(menu.get(), 1);
        // A disabled row ignores the press entirely: it ends neither pressed nor hovered.
        QTest::mouseClick(disabled, Qt::LeftButton, {}, QPoint(30, 15));
        QVERIFY(!disabled->isPressed() && !disabled->isHovered());
        QTest::mousePress(enabled, Qt::LeftButton, {}, QPoint(30, 15));
        QVERIFY(enabled->isPressed());
        // Releasing at y = 80, below the 30 px row, cancels the press instead of choosing the row.
        QTest::mouseRelease(enabled, Qt::LeftButton, {}, QPoint(30, 80));
        QVERIFY(!enabled->isPressed());
        // Actions run after the event that chose them, so pending events are flushed before
        // checking that nothing ran.
        QCoreApplication::processEvents();
        QCOMPARE(runs, 0);
    }

    void secondaryClickOpensAndPlainClickPassesThrough()
    {
        QWidget card;
        auto* layout = new QVBoxLayout(&card);
        auto* button = new QPushButton("Play", &card);
        layout->addWidget(button);
        card.resize(240, 120);
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        // The button's click count shows whether a click reached it or was taken by the menu.
        QSignalSpy clicked(button, &QPushButton::clicked);
        auto* presenter = lumaroContextMenu(&card, { LumaroContextMenuItem::button("Delete", [] {}) });
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(clicked.size(), 1);
        QVERIFY(!presenter->currentMenu());

        // Through the window, as a real secondary click arrives (the platform adds the menu event).
        QTest::mouseClick(card.windowHandle(), Qt::RightButton, {}, button->geometry().center());
        QTRY_VERIFY(presenter->currentMenu() && presenter->currentMenu()->isVisible());
        presenter->currentMenu()->close();

        // Meta with a left click also opens the menu, and neither this click nor the right click
        // reaches the button.
        QTest::mouseClick(&card, Qt::LeftButton, Qt::MetaModifier, QPoint(5, 5));
        QTRY_VERIFY(presenter->currentMenu() && presenter->currentMenu()->isVisible());
        presenter->currentMenu()->close();
        QCOMPARE(clicked.size(), 1);
    }
};

QTEST_MAIN(TestKitContextMenu)
#include "tst_kitContextMenu.moc"
