// What screen readers learn of the kit's controls: names of icon-only buttons, the switcher's
// segments and selection, sidebar rows as buttons, and toasts with their kind.
#include "ui/kit/Buttons.h"
#include "ui/kit/Icons.h"
#include "ui/kit/LumaroStyle.h"
#include "ui/kit/SegmentedSwitcher.h"
#include "ui/kit/SidebarRow.h"
#include "ui/kit/Toast.h"

#include <QAccessible>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace lumaro;

namespace {

// Fetches the interface Qt's accessibility layer exposes for an object, the same one a screen
// reader would query.
QAccessibleInterface* accessible(QObject* object)
{
    return QAccessible::queryAccessibleInterface(object);
}

QString nameOf(QObject* object)
{
    return accessible(object)->text(QAccessible::Name);
}

// Checks that the standard press action is offered before invoking it. A control without that
// action fails here instead of silently doing nothing.
void press(QAccessibleInterface* iface)
{
    QAccessibleActionInterface* actions = iface->actionInterface();
    QVERIFY(actions);
    QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
    actions->doAction(QAccessibleActionInterface::pressAction());
}

// Restores the English interface after a case that changes it.
struct InterfaceLanguage {
    // The constructor sets the language and the destructor restores English. When a failed check
    // returns early from a case, the destructor still runs, so later rows and cases start in
    // English.
    explicit InterfaceLanguage(LumaroLanguage language) { LumaroStyle::setInterfaceLanguage(language); }
    ~InterfaceLanguage() { LumaroStyle::setInterfaceLanguage(LumaroLanguage::english); }
};

} // namespace

class TestKitAccessibility : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each row pairs an interface language with the names expected for the play and
    // magnifying-glass symbols.
    void iconOnlyButtonsAreNamed_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("play");
        QTest::addColumn<QString>("search");
        QTest::newRow("english") << int(LumaroLanguage::english) << "Play"
                                 << "Search";
        QTest::newRow("chinese") << int(LumaroLanguage::chineseSimplified) << "播放"
                                 << "搜索";
        QTest::newRow("japanese") << int(LumaroLanguage::japanese) << "再生"
                                  << "検索";
    }
    void iconOnlyButtonsAreNamed()
    {
        QFETCH(int, language);
        QFETCH(QString, play);
        QFETCH(QString, search);
        InterfaceLanguage interfaceLanguage { LumaroLanguage(language) };
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        // The player and glass buttons get no title, so their names must come from their symbols.
        // The close button is given its text outright.
        auto* player = LumaroPlayerControlButton::primaryButton("play.fill", QSizeF(20, 20), QSizeF(44, 44));
        auto* glass = new LumaroGlassButton("magnifyingglass", 32, 15);
        auto* close = new LumaroCloseButton("Close player", 28, 13);
        layout->addWidget(player);
        layout->addWidget(glass);
        layout->addWidget(close);
        // Without a title of their own, the symbol's name, in the interface language.
        QCOMPARE(accessible(player)->role(), QAccessible::Button);
        QCOMPARE(nameOf(player), play);
        QCOMPARE(nameOf(glass), search);
        QCOMPARE(nameOf(close), u"Close player"_qs);
        // A title given by the screen wins, and follows a symbol change.
        player->setTitle(u"Play full version"_qs);
        QCOMPARE(nameOf(player), u"Play full version"_qs);
        glass->setTitle(u"Search Your Library"_qs);
        QCOMPARE(nameOf(glass), u"Search Your Library"_qs);
        // Pressing through the screen reader clicks.
        QSignalSpy clicked(player, &QAbstractButton::clicked);
        // A press through the accessibility interface must emit clicked exactly once, as a mouse
        // click does.
        press(accessible(player));
        QCOMPARE(clicked.count(), 1);
    }

    void switcherExposesItsSegments()
    {
        QWidget window;
        const QVariantList options { "all", "projects", "tags" };
        // The options are plain strings, and "projects" is selected first, at index 1. The lambda
        // maps each option to its label and ignores the language.
        auto* switcher = new LumaroLiquidGlassSegmentedSwitcher(
            "Search", options, "projects",
            [](const QVariant& option, LumaroLanguage) {
                return option.toString() == u"all" ? u"All"_qs
                    : option.toString() == u"tags" ? u"Tags"_qs
                                                   : u"Projects"_qs;
            },
            208, 28, 62, 3, LumaroLanguage::english, &window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QAccessibleInterface* list = accessible(switcher);
        // The switcher is a tab list and each segment is a tab inside it.
        QCOMPARE(list->role(), QAccessible::PageTabList);
        QCOMPARE(list->text(QAccessible::Name), u"Search"_qs);
        QCOMPARE(list->childCount(), 3);
        QStringList names;
        for (int i = 0; i < 3; ++i) {
            QAccessibleInterface* segment = list->child(i);
            QCOMPARE(segment->role(), QAccessible::PageTab);
            QCOMPARE(segment->parent(), list);
            QCOMPARE(list->indexOfChild(segment), i);
            // Every segment is selectable, but only index 1 starts out selected.
            QVERIFY(segment->state().selectable);
            QCOMPARE(segment->state().selected, i == 1);
            // A segment's rect is in global coordinates. Mapped back into the switcher, its centre
            // must fall inside the switcher's own rect.
            QVERIFY(switcher->rect().contains(switcher->mapFromGlobal(segment->rect().center())));
            names << segment->text(QAccessible::Name);
        }
        QCOMPARE(names, QStringList({ "All", "Projects", "Tags" }));
        // Hit-testing at the third segment's centre must return that same segment, so reported
        // geometry and hit-testing agree.
        QCOMPARE(
            list->childAt(list->child(2)->rect().center().x(), list->child(2)->rect().center().y()), list->child(2));

        // Pressing a segment picks it, as a click does.
        QSignalSpy activated(switcher, &LumaroLiquidGlassSegmentedSwitcher::activated);
        // Pressing the third segment selects "tags", emits activated once and moves the selected
        // state away from index 1.
        press(list->child(2));
        QCOMPARE(switcher->selection(), QVariant("tags"));
        QCOMPARE(activated.count(), 1);
        QVERIFY(list->child(2)->state().selected);
        QVERIFY(!list->child(1)->state().selected);
        // Fewer options, fewer segments.
        switcher->setOptions({ "all" });
        QCOMPARE(list->childCount(), 1);
        QVERIFY(!list->child(1));
    }

    void sidebarRowsAreButtonsWithASelectedState()
    {
        int runs = 0;
        // Built with the title "Home", the "house" symbol, the badge text "12", not selected, and
        // a closure that counts runs.
        LumaroSidebarRow row("Home", "house", u"12"_qs, false, [&] { ++runs; });
        QAccessibleInterface* iface = accessible(&row);
        QCOMPARE(iface->role(), QAccessible::Button);
        QCOMPARE(iface->text(QAccessible::Name), u"Home"_qs);
        // The badge text is exposed as the description.
        QCOMPARE(iface->text(QAccessible::Description), u"12"_qs);
        QVERIFY(iface->state().selectable);
        QVERIFY(!iface->state().selected);
        // Selecting the row shows up in the interface's state straight away.
        row.setSelected(true);
        QVERIFY(iface->state().selected);
        press(iface);
        QCOMPARE(runs, 1);

        // A row built without a closure is exposed as static text and offers no press action.
        LumaroSidebarRow label("Tags", "tag", std::nullopt, false);
        QCOMPARE(accessible(&label)->role(), QAccessible::StaticText);
        QVERIFY(
            !accessible(&label)->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    }

    void toastSaysItsKind_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("expected");
        // The expected name is the kind's label, a colon, then the message. English uses ": ",
        // while Chinese and Japanese use a full-width colon.
        QTest::newRow("english error") << int(LumaroLanguage::english) << int(LumaroNotificationKind::error)
                                       << "Couldn’t process clips."
                                       << "Error: Couldn’t process clips.";
        QTest::newRow("english success") << int(LumaroLanguage::english) << int(LumaroNotificationKind::success)
                                         << "Captions loaded."
                                         << "Success: Captions loaded.";
        QTest::newRow("chinese warning") << int(LumaroLanguage::chineseSimplified)
                                         << int(LumaroNotificationKind::warning) << "字幕已载入。"
                                         << "警告：字幕已载入。";
        QTest::newRow("japanese error") << int(LumaroLanguage::japanese) << int(LumaroNotificationKind::error)
                                        << "クリップを処理できませんでした。"
                                        << "エラー：クリップを処理できませんでした。";
    }
    void toastSaysItsKind()
    {
        QFETCH(int, language);
        QFETCH(int, kind);
        QFETCH(QString, message);
        QFETCH(QString, expected);
        InterfaceLanguage interfaceLanguage { LumaroLanguage(language) };
        LumaroNotificationToast toast(message, LumaroNotificationKind(kind));
        QAccessibleInterface* iface = accessible(&toast);
        QCOMPARE(iface->role(), QAccessible::AlertMessage);
        QCOMPARE(iface->text(QAccessible::Name), expected);
        // A later kind is heard as soon as it is set.
        toast.setKind(LumaroNotificationKind::warning);
        // The warning prefix is taken from the warning-triangle symbol's label in the same
        // language, so the toast must reuse the icon's accessible label for its kind.
        const QString warning
            = LumaroIcons::accessibilityLabel("exclamationmark.triangle.fill", LumaroLanguage(language));
        QVERIFY(iface->text(QAccessible::Name).startsWith(warning));
        QVERIFY(iface->text(QAccessible::Name).endsWith(message));
    }
};

QTEST_MAIN(TestKitAccessibility)
#include "tst_kitAccessibility.moc"
