#include "ui/kit/LumaroStyle.h"
#include "ui/kit/SidebarRow.h"
#include "ui/library/LibrarySidebar.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

using namespace lumaro;

namespace {

ClipProject tagged(const QStringList& tags)
{
    ClipProject p;
    p.id = QUuid::createUuid();
    p.name = "P";
    p.tags = tags;
    return p;
}

// Row titles top to bottom, the tags in their place.
QStringList titles(const LibrarySidebar& sidebar)
{
    QStringList out;
    for (LumaroSidebarRow* row : sidebar.rows()) {
        if (row->title() == "Usage" || (row->title() == "Settings" && !out.contains("Usage")))
            if (sidebar.tagList())
                out << sidebar.tagList()->tags();
        out << row->title();
    }
    return out;
}

void clickTag(LibrarySidebar& sidebar, const QString& tag)
{
    SidebarTagList* list = sidebar.tagList();
    QTest::mouseClick(list, Qt::LeftButton, {}, list->rowRect(int(list->tags().indexOf(tag))).center());
}

} // namespace

class TestLibrarySidebar : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void tagsAndCounts()
    {
        const QLocale en("en_US");
        const QList<ClipProject> projects { tagged({ "Song", "Lesson 10" }), tagged({ "song", "Lesson 2" }),
            tagged({ " Song ", "song", "SONG" }) };
        // Distinct as stored (case and blanks count), in file-list order.
        const QStringList tags = sidebarProjectTags(projects, en);
        QCOMPARE(tags.size(), 6);
        QCOMPARE(tags.indexOf("Lesson 2") < tags.indexOf("Lesson 10"), true);
        QVERIFY(tags.contains(" Song "));
        // Counts ignore case and surrounding blanks, each project once: the row of " Song " counts
        // what its tag page lists.
        QCOMPARE(sidebarTagCount(projects, "Song", en), 3);
        QCOMPARE(sidebarTagCount(projects, "song", en), 3);
        QCOMPARE(sidebarTagCount(projects, " Song ", en), 3);
        QCOMPARE(sidebarTagCount(projects, "lesson 2", en), 1);
    }

    void rowsAndSelection()
    {
        QStringList calls;
        LibrarySidebar::Inputs inputs;
        inputs.projects = { tagged({ "Song" }), tagged({ "song" }) };
        inputs.createProject = [&] { calls << "create"; };
        inputs.openSettings = [&] { calls << "settings"; };
        inputs.openLibrary = [&] { calls << "library"; };
        inputs.openSearch = [&] { calls << "search"; };
        inputs.openUsage = [&] { calls << "usage"; };
        LibrarySidebar sidebar(inputs);
        QSignalSpy filters(&sidebar, &LibrarySidebar::selectedFilterChanged);
        QSignalSpy tags(&sidebar, &LibrarySidebar::selectedTagChanged);

        QCOMPARE(
            titles(sidebar), (QStringList { "Search", "Home", "New Project", "Song", "song", "Usage", "Settings" }));
        // Section headers: as the tables write them (not upper-cased), in the secondary colour.
        QStringList headers;
        for (QLabel* label : sidebar.findChildren<QLabel*>()) {
            if (label->text() == "Tags" || label->text() == "More") {
                headers << label->text();
                sidebar.ensurePolished();
                label->ensurePolished();
                QCOMPARE(label->palette().color(QPalette::WindowText),
                    LumaroStyle::secondaryText(LumaroStyle::colorScheme(&sidebar)));
            }
        }
        QCOMPARE(headers.size(), 2);
        QCOMPARE(sidebar.rowTitled("Home")->trailingText(), QString("2"));
        QCOMPARE(sidebar.tagList()->count("Song"), 2);
        QCOMPARE(sidebar.tagList()->count("song"), 2);
        QVERIFY(sidebar.rowTitled("Home")->isSelected());

        // A tag row opens the library first, then sets the section and the tag.
        sidebar.setSearchSelected(true);
        QVERIFY(!sidebar.rowTitled("Home")->isSelected());
        QVERIFY(sidebar.rowTitled("Search")->isSelected());
        sidebar.resize(LibrarySidebar::columnWidth, 600);
        sidebar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sidebar));
        clickTag(sidebar, "song");
        QCOMPARE(calls, QStringList { "library" });
        QCOMPARE(filters.size(), 1);
        QCOMPARE(tags.size(), 1);
        QCOMPARE(tags.last().at(0).value<std::optional<QString>>(), std::optional<QString>("song"));
        // The owner answers by leaving the search page.
        sidebar.setSearchSelected(false);
        QVERIFY(sidebar.tagList()->isSelected("song"));
        QVERIFY(!sidebar.tagList()->isSelected("Song"));
        QVERIFY(!sidebar.rowTitled("Home")->isSelected());

        sidebar.setSelectedFilter(LibraryFilter::ready);
        QTest::mouseClick(sidebar.rowTitled("Home"), Qt::LeftButton);
        QCOMPARE(sidebar.selectedFilter(), LibraryFilter::all);
        QCOMPARE(sidebar.selectedTag(), std::nullopt);
        QVERIFY(sidebar.rowTitled("Home")->isSelected());

        QTest::mouseClick(sidebar.rowTitled("New Project"), Qt::LeftButton);
        QTest::mouseClick(sidebar.rowTitled("Usage"), Qt::LeftButton);
        QTest::mouseClick(sidebar.rowTitled("Settings"), Qt::LeftButton);
        QTest::mouseClick(sidebar.rowTitled("Search"), Qt::LeftButton);
        QCOMPARE(calls, (QStringList { "library", "library", "create", "usage", "settings", "search" }));
    }

    void tagRowsDimWhilePressed()
    {
        QStringList chosen;
        LibrarySidebar::Inputs inputs;
        inputs.projects = { tagged({ "Alpha", "Beta" }) };
        LibrarySidebar sidebar(inputs);
        connect(&sidebar, &LibrarySidebar::selectedTagChanged, &sidebar,
            [&](const std::optional<QString>& tag) { chosen << tag.value_or(QString()); });
        sidebar.resize(LibrarySidebar::columnWidth, 600);
        sidebar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sidebar));
        SidebarTagList* list = sidebar.tagList();
        const QPoint alpha = list->rowRect(0).center();
        const QPoint beta = list->rowRect(1).center();

        // The pressed row eases down to 0.72 and back up after the click; the others stay.
        QTest::mousePress(list, Qt::LeftButton, {}, alpha);
        QCOMPARE(list->pressedRow(), 0);
        QTRY_COMPARE(list->rowOpacity(0), LumaroSidebarRowStyle::pressedOpacity);
        QCOMPARE(list->rowOpacity(1), 1.0);
        QTest::mouseRelease(list, Qt::LeftButton, {}, alpha);
        QCOMPARE(chosen, QStringList { "Alpha" });
        QVERIFY(list->rowOpacity(0) < 1.0);
        QTRY_COMPARE(list->rowOpacity(0), 1.0);

        // Dragged off its row the press lightens again, and a release elsewhere chooses nothing.
        QTest::mousePress(list, Qt::LeftButton, {}, alpha);
        QTRY_COMPARE(list->rowOpacity(0), LumaroSidebarRowStyle::pressedOpacity);
        QMouseEvent move(QEvent::MouseMove, QPointF(beta), list->mapToGlobal(QPointF(beta)), Qt::NoButton,
            Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(list, &move);
        QTRY_COMPARE(list->rowOpacity(0), 1.0);
        QTest::mouseRelease(list, Qt::LeftButton, {}, beta);
        QCOMPARE(chosen, QStringList { "Alpha" });
    }

    void emptyLibrary()
    {
        LibrarySidebar::Inputs inputs;
        inputs.openSearch = [] {};
        inputs.openUsage = [] {};
        LibrarySidebar sidebar(inputs);
        QCOMPARE(titles(sidebar), (QStringList { "Search", "Home", "New Project", "Usage", "Settings" }));
        QCOMPARE(sidebar.rowTitled("Home")->trailingText(), QString("0"));
        // Without the optional actions their rows are not offered.
        LibrarySidebar bare(LibrarySidebar::Inputs {});
        QCOMPARE(titles(bare), (QStringList { "Home", "New Project", "Settings" }));
    }

    void outsideTextStaysPlain()
    {
        const QString longTag = QString(10000, u'x');
        const QString rtl = QStringLiteral("\u202Eevil\u202C <b>bold</b> 😀");
        LibrarySidebar::Inputs inputs;
        inputs.projects = { tagged({ longTag, rtl }) };
        LibrarySidebar sidebar(inputs);
        sidebar.resize(LibrarySidebar::columnWidth, 600);
        sidebar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sidebar));
        QVERIFY(sidebar.tagList()->tags().contains(rtl));
        // A huge tag neither widens the column nor its row.
        QVERIFY(sidebar.width() <= LibrarySidebar::columnWidth + 1);
        QVERIFY(sidebar.tagList()->width() <= LibrarySidebar::columnWidth);
        sidebar.grab();
    }

    // The column's colour follows the window's activation, all of it at once: only the window
    // itself gets ActivationChange, and a sidebar that waited for it kept the old colour around
    // its rows, so every row repainted since (a focus ring, a hover) stood out as a grey fill.
    void theWholeColumnTakesTheColourOfTheWindowsState()
    {
        LibrarySidebar::Inputs inputs;
        inputs.projects = { tagged({ QStringLiteral("Songs") }) };
        inputs.openSearch = [] {};
        QWidget window;
        // The application's palette, the same in active and inactive windows: nothing else
        // repaints the column when the window's activation changes.
        window.setPalette(LumaroStyle::palette(ColorScheme::light));
        auto* sidebar = new LibrarySidebar(inputs, &window);
        sidebar->resize(LibrarySidebar::columnWidth, 500);
        window.resize(LibrarySidebar::columnWidth, 500);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        LumaroSidebarRow* row = sidebar->rowTitled(QStringLiteral("Search"));
        // What the window shows now (its backing store), beside a row and inside it.
        const auto shown = [&](const QPoint& at) {
            QApplication::processEvents();
            return window.screen()->grabWindow(window.winId()).toImage().pixelColor(at * window.devicePixelRatio());
        };
        const QPoint inRow = row->mapTo(&window, QPoint(row->width() - 30, row->height() / 2));
        const QPoint belowRows = sidebar->mapTo(&window, QPoint(sidebar->width() / 2, sidebar->height() - 20));
        for (const bool active : { false, true }) {
            QWidget other;
            if (!active) {
                other.show();
                other.activateWindow();
                QVERIFY(QTest::qWaitForWindowActive(&other));
            } else {
                window.activateWindow();
                QVERIFY(QTest::qWaitForWindowActive(&window));
            }
            // The column repaints itself for the window's new state.
            QTRY_COMPARE(shown(belowRows).rgb() == LumaroStyle::sidebar(ColorScheme::light).rgb(), active);
            row->update(); // as a focus change or a hover repaints it alone
            QTRY_COMPARE(shown(belowRows), shown(inRow));
            // Key: the sidebar colour; otherwise the contents panel's (translucent) one.
            QCOMPARE(shown(inRow).rgb() == LumaroStyle::sidebar(ColorScheme::light).rgb(), active);
        }
        // No row is filled unless hovered or selected.
        for (bool dark : { false, true })
            QCOMPARE(LumaroSidebarRowStyle::look(false, false, dark ? ColorScheme::dark : ColorScheme::light)
                         .background.alpha(),
                0);
    }
};

QTEST_MAIN(TestLibrarySidebar)
#include "tst_library_sidebar.moc"
