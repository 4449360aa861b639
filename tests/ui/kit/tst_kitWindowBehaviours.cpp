/*
 * Tests two window-level helpers: a reader that mirrors whether its window is full screen, and a
 * behaviour that pins a library sidebar. The installer's pure rules are checked with numbers
 * first. The live tests then show three things. The reader takes up a window state one event-loop
 * turn after it changes and follows its parent to a new window. The sidebar behaviour, placed
 * anywhere inside a window, pins the splitter's first pane to 240 and recolours sidebar and
 * window. It also hides toolbar actions recognised as sidebar toggles, including one added later.
 * Where no signal marks that a change did not happen, fixed waits are used.
 */
#include "ui/kit/LumaroStyle.h"
#include "ui/kit/WindowBehaviours.h"

#include <QAction>
#include <QHBoxLayout>
#include <QMainWindow>
#include <QSignalSpy>
#include <QSplitter>
#include <QTest>
#include <QToolBar>
#include <utility>

using namespace lumaro;
using Installer = PinnedLibrarySidebarWindowBehaviorInstaller;

class TestKitWindowBehaviours : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void rules()
    {
        // The pinned width is 240 unless the pane's own minimum is larger; 260 stays 260. The
        // first pane's target is the available width capped at 240 and never below 0.
        QCOMPARE(Installer::pinnedThickness(260), 260);
        QCOMPARE(Installer::pinnedThickness(180), 240);
        QCOMPARE(Installer::firstPaneTarget(1000), 240.0);
        QCOMPARE(Installer::firstPaneTarget(200), 200.0);
        QCOMPARE(Installer::firstPaneTarget(-5), 0.0);
        // A move is needed for 240 against 300. It is not needed for 240 against 240.3, a
        // sub-pixel difference, nor when the target is 0.
        QVERIFY(Installer::needsDividerMove(240, 300));
        QVERIFY(!Installer::needsDividerMove(240, 240.3));
        QVERIFY(!Installer::needsDividerMove(0, 120));
        // The identifiers that match are the system toolbar's sidebar-toggle identifier and a
        // dotted identifier containing toggleSidebar. A bare ToggleSidebar and unrelated names do
        // not match.
        QVERIFY(Installer::isSidebarToggleItem("NSToolbarToggleSidebarItemIdentifier"));
        QVERIFY(Installer::isSidebarToggleItem("com.app.toggleSidebar.item"));
        QVERIFY(!Installer::isSidebarToggleItem("ToggleSidebar"));
        QVERIFY(!Installer::isSidebarToggleItem("search"));
    }

    void readerFollowsFullScreenOnTheNextTurn()
    {
        QWidget window;
        window.resize(400, 300);
        auto* reader = new WindowFullScreenReader(false, &window);
        QSignalSpy changed(reader, &WindowFullScreenReader::isFullScreenChanged);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.setWindowState(Qt::WindowFullScreen);
        // The state is not taken up while the window reports the change, only on a later turn,
        // which QTRY waits for; each change then emits exactly one signal.
        QVERIFY(!reader->isFullScreen()); // not during the report itself
        QTRY_VERIFY(reader->isFullScreen());
        QCOMPARE(changed.size(), 1);
        window.setWindowState(Qt::WindowNoState);
        QTRY_VERIFY(!reader->isFullScreen());
        QCOMPARE(changed.size(), 2);
    }

    void readerStartsTrueForAFullScreenWindowAndFollowsMoves()
    {
        QWidget first;
        // first is set full screen without being shown, so the reader starts false and turns true
        // on the next turn.
        first.setWindowState(Qt::WindowFullScreen);
        QWidget second;
        auto* reader = new WindowFullScreenReader(false, &first);
        QCOMPARE(reader->observedWindow(), &first);
        QVERIFY(!reader->isFullScreen());
        QTRY_VERIFY(reader->isFullScreen());

        QSignalSpy changed(reader, &WindowFullScreenReader::isFullScreenChanged);
        second.setWindowState(Qt::WindowFullScreen);
        // Reparenting moves the reader to second. Since second is also full screen, the value is
        // unchanged and nothing is emitted.
        reader->setParent(&second);
        QCOMPARE(reader->observedWindow(), &second);
        QTest::qWait(200); // generous: time for a change to be written, which must not be
        QCOMPARE(changed.size(), 0); // same state in the new window: nothing written
        first.setWindowState(Qt::WindowNoState);
        QTest::qWait(200); // as above
        QCOMPARE(changed.size(), 0); // the old window is no longer observed
        second.setWindowState(Qt::WindowNoState);
        // Only the change in the newly observed window is reported.
        QTRY_COMPARE(changed.size(), 1);
    }

    void pinsSplittersAndConcealsToggle()
    {
        QMainWindow window;
        window.setPalette(LumaroStyle::palette(ColorScheme::dark));
        auto* toolbar = window.addToolBar("Main");
        auto* toggle = toolbar->addAction("Toggle Sidebar");
        toggle->setObjectName("NSToolbarToggleSidebarItemIdentifier");
        toggle->setToolTip("Hide the sidebar");
        auto* search = toolbar->addAction("Search");
        search->setObjectName("search");

        auto* splitter = new QSplitter(Qt::Horizontal);
        auto* sidebar = new QWidget;
        sidebar->setMinimumWidth(180);
        splitter->addWidget(sidebar);
        splitter->addWidget(new QWidget);
        window.setCentralWidget(splitter);
        window.resize(900, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The first pane starts wider than the pin, so the behaviour has to move the divider.
        splitter->setSizes({ 320, 580 });

        // Placed in the splitter's second pane, the behaviour still finds the top-level window and
        // pins the splitter's first pane.
        auto* behaviour = new PinnedLibrarySidebarWindowBehavior("library", splitter->widget(1));
        QCOMPARE(behaviour->observedWindow(), &window);
        QTRY_COMPARE(splitter->sizes().value(0), 240);
        // The sidebar's 180 minimum is raised to 240, as pinnedThickness(180) gives, and its
        // maximum is set to the same value.
        QCOMPARE(sidebar->minimumWidth(), 240);
        QCOMPARE(sidebar->maximumWidth(), 240);
        QVERIFY(!splitter->isCollapsible(0));
        // Both the sidebar and the window take the dark library chrome backdrop.
        const QColor backdrop = LumaroStyle::libraryChromeBackdrop(ColorScheme::dark);
        QCOMPARE(sidebar->palette().color(QPalette::Window), backdrop);
        QCOMPARE(window.palette().color(QPalette::Window), backdrop);
        // The sidebar toggle is hidden, disabled and stripped of its text and tooltip; search is
        // left alone.
        QVERIFY(!toggle->isVisible() && !toggle->isEnabled());
        QVERIFY(toggle->text().isEmpty() && toggle->toolTip().isEmpty());
        QVERIFY(search->isVisible() && search->isEnabled());

        // An item added later is concealed at once.
        auto* late = new QAction("Sidebar", toolbar);
        // app.toggleSidebar is recognised like the dotted identifier in rules().
        late->setObjectName("app.toggleSidebar");
        toolbar->addAction(late);
        QVERIFY(!late->isVisible() && !late->isEnabled());

        // Applies once now and once on each of the next two turns; nested triggers only add their own.
        const int before = behaviour->applyCount();
        // Each setUpdateKey applies once immediately, so two calls add two; the follow-up turns
        // then bring at least two more.
        behaviour->setUpdateKey("search");
        QCOMPARE(behaviour->applyCount(), before + 1);
        behaviour->setUpdateKey("library");
        QCOMPARE(behaviour->applyCount(), before + 2);
        QTRY_VERIFY(behaviour->applyCount() >= before + 4);
        // Its own divider moves and resizes settle instead of feeding back for ever.
        int settled = -1;
        // Each poll stores the current count in settled and compares it with the previous poll's
        // value, so this passes once two polls in a row see the same count.
        QTRY_VERIFY(std::exchange(settled, behaviour->applyCount()) == behaviour->applyCount());
        QTest::qWait(300); // generous: time for another round, which must not come
        QCOMPARE(behaviour->applyCount(), settled);
    }

    void largerMinimumStaysAndWindowWithoutSplitterKeepsColour()
    {
        QWidget window;
        const QPalette original = window.palette();
        auto* layout = new QHBoxLayout(&window);
        auto* inner = new QWidget;
        layout->addWidget(inner);
        auto* behaviour = new PinnedLibrarySidebarWindowBehavior({}, inner);
        window.resize(600, 400);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // With no splitter to pin, the behaviour still applies several times but leaves the window
        // palette unchanged.
        QTRY_VERIFY(behaviour->applyCount() >= 3);
        QCOMPARE(window.palette().color(QPalette::Window), original.color(QPalette::Window));

        QSplitter splitter;
        auto* wide = new QWidget;
        wide->setMinimumWidth(260);
        splitter.addWidget(wide);
        splitter.addWidget(new QWidget);
        // A minimum wider than 240 wins, so the pane is pinned at its own 260.
        Installer::pinFirstSplitItem(&splitter);
        QCOMPARE(wide->minimumWidth(), 260);
        QCOMPARE(wide->maximumWidth(), 260);
    }

    void clicksPassThrough()
    {
        QWidget window;
        auto* reader = new WindowFullScreenReader(false, &window);
        auto* behaviour = new PinnedLibrarySidebarWindowBehavior({}, &window);
        // Both helpers let mouse events through, and the behaviour takes no room in the window.
        QVERIFY(reader->testAttribute(Qt::WA_TransparentForMouseEvents));
        QVERIFY(behaviour->testAttribute(Qt::WA_TransparentForMouseEvents));
        QCOMPARE(behaviour->size(), QSize(0, 0));
    }
};

// Provides main, creating the QApplication that the shown windows need.
QTEST_MAIN(TestKitWindowBehaviours)
#include "tst_kitWindowBehaviours.moc"
