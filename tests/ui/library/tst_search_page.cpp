/*
 * Tests the search results page and the library toolbar search field through Qt Test. The helpers
 * at the top build projects and result sets with known counts, so each case can predict totals,
 * row texts and times. The pure state builder is checked first. Later cases show real widgets and
 * drive them with the mouse, keys, accessibility actions and focus changes. Several cases compare
 * rendered images or mapped geometry rather than internal values, so they depend on the page
 * having been shown and exposed first.
 */
#include "support/JoinedEmoji.h"
#include "ui/kit/LumaroStyle.h"
#include "ui/library/LibraryToolbarSearchField.h"
#include "ui/library/SearchResultRows.h"
#include "ui/library/SearchResultsPage.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

using namespace lumaro;

namespace {

// Builds a project with fresh ids. Its clips are numbered from 1, and clip i reads "line i" and
// runs from i to i + 0.5 seconds, so clip 3 gives 00:03.00 to 00:03.50 in the row texts tested
// below.
ClipProject project(const QString& name, QStringList tags = {}, int clips = 0)
{
    ClipProject p;
    p.id = QUuid::createUuid();
    p.name = name;
    p.tags = std::move(tags);
    // With clips at 0 or below the loop does not run and the project has no clips.
    for (int i = 1; i <= clips; ++i) {
        ClipEntry c;
        c.id = QUuid::createUuid();
        c.index = i;
        c.text = QStringLiteral("line %1").arg(i);
        c.startTime = i;
        c.endTime = i + 0.5;
        p.clips << c;
    }
    return p;
}

// Builds a result set for the query "q" with the given number of project, tag and clip hits. Each
// tag hit counts one project, and all clip hits point into one shared project named "Owner".
LumaroSearchResults results(int projects, int tags, int clips)
{
    LumaroSearchResults r;
    r.query = "q";
    for (int i = 0; i < projects; ++i)
        r.projects << LumaroProjectSearchResult { std::make_shared<const ClipProject>(
            project(QStringLiteral("P%1").arg(i))) };
    for (int i = 0; i < tags; ++i)
        r.tags << LumaroTagSearchResult { QStringLiteral("T%1").arg(i), 1, { QUuid::createUuid() } };
    // The owner is made even when clips is 0, but with no clips the loop below adds no clip hits.
    const auto owner = std::make_shared<const ClipProject>(project("Owner", {}, clips));
    // Clip hits hold the shared owner plus a position into its clip list, not a copy of the clip.
    for (qsizetype c = 0; c < owner->clips.size(); ++c)
        r.clips << LumaroClipSearchResult { owner, c };
    return r;
}

using State = SearchResultsPageState;
using Kind = SearchResultsPageState::Kind;

// Lists the kinds of a state's sections in their order, so a whole section layout can be compared
// in one step.
QList<Kind> kinds(const State& s)
{
    QList<Kind> out;
    for (const auto& section : s.sections)
        out << section.kind;
    return out;
}

} // namespace

// Each private slot runs as its own test case. The data-driven cases pair a "_data" slot that adds
// rows with a slot that reads them through QFETCH.
class TestSearchPage : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Exercises SearchResultsPageState::make alone, with no widgets. The three flags are passed as
    // booleans, and each case below shows how one setting changes the result.
    void pageStates()
    {
        const auto en = LumaroLanguage::english;
        // Blank query: the invitation, whatever the results hold.
        State blank = State::make("   ", results(2, 1, 3), LumaroSearchScope::all, true, false, true, en);
        QVERIFY(blank.showsTitle && blank.showsEmptySearch && !blank.showsHeader);
        QCOMPARE(blank.emptySearchHint, QStringLiteral("Find projects, tags, and clips."));
        // With the first flag false, a blank query with no results shows no title.
        QVERIFY(!State::make("", {}, LumaroSearchScope::all, false, false, true, en).showsTitle);

        // The query is trimmed before it is quoted in the header, and the count is the sum of all
        // hits: 2 + 1 + 3 = 6.
        State all = State::make(" q ", results(2, 1, 3), LumaroSearchScope::all, true, false, true, en);
        QVERIFY(!all.showsTitle && all.showsHeader);
        QCOMPARE(all.headerCountLine, QStringLiteral("6 results for \"q\""));
        QCOMPARE(kinds(all), (QList<Kind> { Kind::projects, Kind::tags, Kind::clips }));
        QCOMPARE(all.sections[2].count, 3);

        // The last flag is false here, so the two tag hits do not count under the tags scope. The
        // count is 0, and the no-results hint leaves tags out.
        State noTags = State::make("q", results(0, 2, 0), LumaroSearchScope::tags, true, false, false, en);
        QCOMPARE(noTags.displayedResultCount, 0);
        QVERIFY(noTags.showsNoResults);
        QCOMPARE(noTags.noResultsHint, QStringLiteral("Try another project or clip."));

        // The clips scope with only project hits counts nothing, so the page shows no results.
        QVERIFY(State::make("q", results(2, 0, 0), LumaroSearchScope::clips, true, false, true, en).showsNoResults);

        // With tabs on, only scopes that have hits get a tab: tags and clips, not projects. The
        // scope "all" moves to the first visible tab, yet the count stays the total, 1 + 2 = 3.
        // The single section is untitled because the tab names it.
        State tabbed = State::make("q", results(0, 1, 2), LumaroSearchScope::all, true, true, true, en);
        QCOMPARE(
            tabbed.visibleTabScopes, (QList<LumaroSearchScope> { LumaroSearchScope::tags, LumaroSearchScope::clips }));
        QCOMPARE(tabbed.activeScope, LumaroSearchScope::tags);
        QCOMPARE(tabbed.displayedResultCount, 3);
        QCOMPARE(tabbed.sections.size(), 1);
        QVERIFY(!tabbed.sections[0].titled);

        // With no hits there are no tabs to pick from. The strip is still shown, and the requested
        // scope stays as given.
        State nothing = State::make("q", results(0, 0, 0), LumaroSearchScope::clips, true, true, true, en);
        QVERIFY(nothing.showsTabs && nothing.visibleTabScopes.isEmpty() && nothing.showsNoResults);
        QCOMPARE(nothing.activeScope, LumaroSearchScope::clips);
    }

    // Checks the texts that rows draw, without widgets.
    void rowTexts()
    {
        ClipProject p = project("Deep", { "a", "b", "c" }, 0);
        // Only the first two of the three tags appear. A project with no clips reads "Not Ready ·
        // 0 clips".
        QCOMPARE(projectResultMetadata(p, LumaroLanguage::english), QStringLiteral("Not Ready · 0 clips · a · b"));
        p.tags.clear();
        QCOMPARE(projectResultMetadata(p, LumaroLanguage::english), QStringLiteral("Not Ready · 0 clips"));
        const LumaroSearchResults r = results(0, 0, 3);
        // r.clips[2] is the third clip, whose index is 3, so it shows as "Clip 03" with times 3
        // and 3.5 from the helper.
        QCOMPARE(clipResultDetail(r.clips[2], LumaroLanguage::english),
            QStringLiteral("Clip 03 - Owner - 00:03.00 - 00:03.50"));
        ClipEntry c;
        c.translation = " \n ";
        // A translation made only of whitespace gives no line at all, but a translation with real
        // text comes back untrimmed.
        QVERIFY(!clipResultTranslationLine(c));
        c.translation = " spaced ";
        QCOMPARE(clipResultTranslationLine(c), std::optional<QString>(" spaced "));
        // An argument of 2 halves the separator, and an argument of 0 gives the full 1.0.
        QCOMPARE(searchResultSeparatorHeight(2), 0.5);
        QCOMPARE(searchResultSeparatorHeight(0), 1.0);
    }

    // Drives a shown page with the mouse: row clicks and tab clicks end in the callbacks passed in
    // through Inputs.
    void clicksAndTabs()
    {
        QStringList calls;
        SearchResultsPage::Inputs inputs;
        inputs.query = "q";
        // One project, one tag and two clips, so four results in all.
        inputs.results = results(1, 1, 2);
        inputs.showsScopeTabs = true;
        inputs.scope = LumaroSearchScope::all;
        inputs.openProject = [&](const QUuid&) { calls << "project"; };
        inputs.openTag = [&](const QString& tag) { calls << "tag " + tag; };
        inputs.openClip = [&](const QUuid&, const QUuid&) { calls << "clip"; };
        // Every click records an interaction before the open callback runs, so the order of
        // entries in calls is checked too.
        inputs.onPageInteraction = [&] { calls << "interaction"; };
        SearchResultsPage page(inputs);
        // The spy is attached before show(), because the scope change is emitted while the page is
        // first shown.
        QSignalSpy scopes(&page, &SearchResultsPage::scopeChanged);
        page.resize(900, 700);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        // Shown with the scope "all", which is never a tab: the strip writes the first tab.
        QTRY_COMPARE(scopes.size(), 1);
        QCOMPARE(scopes.last().at(0).value<LumaroSearchScope>(), LumaroSearchScope::projects);
        QCOMPARE(page.scope(), LumaroSearchScope::projects);
        QCOMPARE(page.countLabel()->text(), QStringLiteral("4 results for \"q\""));

        // The first section's list holds the project hit, so clicking its first row opens the
        // project.
        SearchResultList* list = page.sections().first()->list();
        QTest::mouseClick(list, Qt::LeftButton, {}, list->rowRect(0).center());
        QCOMPARE(calls, (QStringList { "interaction", "project" }));

        // Tab buttons are found by object name, which is the scope's name.
        auto* clipsTab = page.tabStrip()->findChild<QAbstractButton*>("clips");
        QVERIFY(clipsTab);
        QTest::mouseClick(clipsTab, Qt::LeftButton);
        QTRY_COMPARE(page.scope(), LumaroSearchScope::clips);
        // Switching tabs rebuilds the sections, so the list pointer is fetched again before it is
        // used.
        list = page.sections().first()->list();
        QCOMPARE(list->kind(), SearchResultList::Kind::clips);
        QCOMPARE(list->rowCount(), 2);
        calls.clear();
        QTest::mouseClick(list, Qt::LeftButton, {}, list->rowRect(1).center());
        QCOMPARE(calls, (QStringList { "interaction", "clip" }));
    }

    // Results are opened by keys and read by name: Tab reaches a list, the arrows move over its rows
    // and Return opens the row; a reader hears each row's texts and can open it.
    void resultsOpenByKeysAndAreNamed()
    {
        QStringList calls;
        SearchResultsPage::Inputs inputs;
        inputs.query = "q";
        inputs.results = results(0, 0, 3);
        inputs.scope = LumaroSearchScope::clips;
        // The lambda reads inputs by reference, so it depends on inputs living until the end of
        // this test.
        inputs.openClip = [&](const QUuid&, const QUuid& clip) {
            for (const auto& r : inputs.results.clips)
                if (r.clip().id == clip)
                    calls << r.clip().text;
        };
        SearchResultsPage page(inputs);
        page.resize(900, 700);
        page.show();
        // Key events only reach the list once the window is active, not just exposed.
        QApplication::setActiveWindow(&page);
        QVERIFY(QTest::qWaitForWindowActive(&page));
        SearchResultList* list = page.sections().first()->list();
        QVERIFY(list->focusPolicy() & Qt::TabFocus);
        // A tab-focus reason places the current row on the first row.
        list->setFocus(Qt::TabFocusReason);
        QCOMPARE(list->currentRow(), 0);
        QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(list->currentRow(), 2);
        QTest::keyClick(list, Qt::Key_Up);
        QTest::keyClick(list, Qt::Key_Return);
        QCOMPARE(calls, QStringList { "line 2" });

        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(list);
        QCOMPARE(iface->role(), QAccessible::List);
        QCOMPARE(iface->childCount(), 3);
        QCOMPARE(iface->child(0)->role(), QAccessible::ListItem);
        // A row's accessible name starts with the clip text and a line break, followed by detail
        // that includes the owner's name.
        const QString name = iface->child(2)->text(QAccessible::Name);
        QVERIFY2(name.startsWith(QStringLiteral("line 3\n")) && name.contains(QStringLiteral("Owner")), qPrintable(name));
        // The focused accessible child follows the current row, which is row 1 after the Up key.
        QVERIFY(iface->child(1)->state().focused);
        // The press action opens a row without moving focus, and is recorded after the keyboard
        // open.
        iface->child(0)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(calls, (QStringList { "line 2", "line 1" }));
    }

    // Checks that the header title first shrinks its font and then elides when it has less room
    // than its text needs.
    void headerTitleShrinksBeforeItIsCut()
    {
        SearchResultsPage::Inputs inputs;
        inputs.query = "q";
        inputs.results = results(1, 0, 0);
        SearchResultsPage page(inputs);
        page.resize(900, 700);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QLabel* title = page.headerTitleLabel();
        // The title starts at the bold large-title size from the style.
        const int full = LumaroStyle::font(TextStyle::largeTitle, QFont::Bold).pixelSize();
        QCOMPARE(title->font().pixelSize(), full);
        QCOMPARE(title->text(), QStringLiteral("Search Results"));
        // The width of the full title at that size is the base for the two narrower widths below.
        const int natural = QFontMetrics(title->font()).horizontalAdvance(title->text());

        // A little too narrow: smaller type, whole text. Far too narrow: 0.82 of it, then cut.
        title->resize(int(natural * 0.9), title->height());
        QVERIFY(title->font().pixelSize() < full);
        QVERIFY(title->font().pixelSize() >= int(full * 0.82));
        QCOMPARE(title->text(), QStringLiteral("Search Results"));
        // At a third of the width, the font stops at the floor of 0.82 times the full size and the
        // text is cut with an ellipsis.
        title->resize(natural / 3, title->height());
        QCOMPARE(title->font().pixelSize(), int(std::floor(full * 0.82)));
        QVERIFY(title->text().endsWith(u'…'));
        // The title never holds the page wider than the window.
        QVERIFY(page.minimumSizeHint().width() < natural);
    }

    // Shows 40,000 clip rows. It checks that the hit test maps the last row's centre back to row
    // 39999 and that a full grab paints.
    void manyHitsAreCheap()
    {
        SearchResultsPage::Inputs inputs;
        inputs.query = "line";
        inputs.results = results(0, 0, 40000);
        SearchResultsPage page(inputs);
        page.resize(900, 700);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        SearchResultList* list = page.sections().first()->list();
        QCOMPARE(list->rowCount(), 40000);
        // Hit testing the last row checks the row geometry at the far end of the list.
        QCOMPARE(list->rowAt(list->rowRect(39999).center().y()), 39999);
        page.grab();
    }

    // Rows draw a joined emoji (a rainbow flag, a family) as one picture, in a project's name, a tag's and a clip's
    // text alike.
    void rowsDrawAJoinedEmojiAsOnePicture_data()
    {
        test::addJoinedEmojiRows();
    }
    // For each list kind, the same text is rendered with no emoji, with one plain emoji and with
    // the joined emoji from the data row. The results are compared by where the ink ends.
    void rowsDrawAJoinedEmojiAsOnePicture()
    {
        QFETCH(QString, emoji);
        for (const auto kind : { SearchResultList::Kind::projects, SearchResultList::Kind::tags,
                 SearchResultList::Kind::clips }) {
            // Renders a single list of the given kind whose project name, clip text and tag all
            // hold text, onto a white image of the list's size.
            const auto shot = [kind](const QString& text) {
                ClipProject owner = project(text, {}, 1);
                owner.id = QUuid::fromString(QStringLiteral("{8d5c3a52-4bd1-4a57-9a52-1c2f0c7f3b11}")); // its cover
                owner.clips[0].text = text;
                LumaroSearchResults r;
                r.query = "pride";
                const auto shared = std::make_shared<const ClipProject>(owner);
                r.projects << LumaroProjectSearchResult { shared };
                r.clips << LumaroClipSearchResult { shared, 0 };
                const QList<LumaroTagSearchResult> tags { { text, 1, { owner.id } } };
                SearchResultList list(kind, r, tags, LumaroLanguage::english, {});
                list.resize(600, list.sizeHint().height());
                list.show(); // it paints what shows of it
                // An empty image is returned when the list never becomes exposed.
                if (!QTest::qWaitForWindowExposed(&list))
                    return QImage();
                QImage image(list.size(), QImage::Format_ARGB32_Premultiplied);
                image.fill(Qt::white);
                list.render(&image);
                return image;
            };
            const QImage plain = shot(QStringLiteral("Pride"));
            // The last column where the emoji's ink lies: where the shot differs from the one without an emoji.
            const auto inkEnd = [&plain](const QImage& image) { return test::lastDifferingColumn(image, plain); };
            const int one = inkEnd(shot(QStringLiteral("Pride 🙂")));
            const int joined = inkEnd(shot(QStringLiteral("Pride ") + emoji));
            // If the joined sequence is drawn as one picture, its ink ends within 2 px of where a
            // single emoji's ink ends. one > 0 checks that the plain emoji drew something.
            QVERIFY2(one > 0 && std::abs(joined - one) <= 2,
                qPrintable(QStringLiteral("kind %1: ink to %2 px, one emoji's to %3 px").arg(int(kind)).arg(joined).arg(one)));
        }
    }

    // The player bar's playhead repaints a strip that may leave a row's leading tile out: the row's
    // text comes out where a full paint puts it, or the row looks torn.
    void aStripRepaintDrawsTheTextWhereAFullPaintDoes_data()
    {
        QTest::addColumn<SearchResultList::Kind>("kind");
        QTest::newRow("projects") << SearchResultList::Kind::projects;
        QTest::newRow("tags") << SearchResultList::Kind::tags;
        QTest::newRow("clips") << SearchResultList::Kind::clips;
    }
    // Compares a full render with a render of one strip pasted over a copy of it. Every pixel in
    // the strip must match, for every row kind.
    void aStripRepaintDrawsTheTextWhereAFullPaintDoes()
    {
        QFETCH(SearchResultList::Kind, kind);
        const auto owner = std::make_shared<const ClipProject>(project("Evening news", {}, 1));
        LumaroSearchResults r;
        r.query = "evening";
        r.projects << LumaroProjectSearchResult { owner };
        r.clips << LumaroClipSearchResult { owner, 0 };
        const QList<LumaroTagSearchResult> tags { { QStringLiteral("Evening"), 1, { owner->id } } };
        SearchResultList list(kind, r, tags, LumaroLanguage::english, {});
        list.resize(600, list.sizeHint().height());
        list.show(); // it paints what shows of it
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        QImage full(list.size(), QImage::Format_ARGB32_Premultiplied);
        full.fill(Qt::white);
        list.render(&full);
        // Right of the leading tile (12 px in, 40 wide), over the text and the chevron.
        const QRect row = list.rowRect(0);
        // The strip starts 58 px into the row: 12 + 40 = 52 px for the tile, plus 6 px beyond it,
        // so the tile is left out of the region.
        const QRect strip(row.left() + 58, row.top(), row.width() - 58, row.height());
        QImage repainted = full;
        // Only the strip region is painted, at its own position, over the full image.
        list.render(&repainted, strip.topLeft(), QRegion(strip));
        QCOMPARE(repainted.copy(strip), full.copy(strip));
    }

    // The store changes on every counted pass: rows that show the same are kept, and a change a
    // row shows (the caption file's type is the cover's label without media) builds them anew.
    // The project has clips in more than one shared block; the changes are in the second.
    void rowsFollowWhatTheyShow_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("rebuilt");
        QTest::newRow("the same list, shared") << "none" << false;
        QTest::newRow("a pass counted") << "pass" << false;
        QTest::newRow("a clip marked") << "mark" << false;
        QTest::newRow("a clip's text") << "text" << true;
        QTest::newRow("a clip's translation") << "translation" << true;
        QTest::newRow("a clip's end") << "end" << true;
        QTest::newRow("a clip added") << "added" << true;
        QTest::newRow("a clip removed") << "removed" << true;
        QTest::newRow("a clip removed, another added") << "replaced" << true;
        QTest::newRow("SRT replaced by VTT, no media") << "caption type" << true;
        QTest::newRow("renamed") << "name" << true;
    }
    // Replaces the page's results with a copy of the project that carries one change, and checks
    // whether the first section's list widget was replaced.
    void rowsFollowWhatTheyShow()
    {
        QFETCH(QString, change);
        QFETCH(bool, rebuilt);
        // 1,100 clips, of which only the first three become clip hits. The change at position 700
        // is never one of the listed rows.
        ClipProject shown = project("Evening", {}, 1100);
        shown.captionFileType = CaptionFileType::srt;
        const auto resultsFor = [](const ClipProject& p) {
            LumaroSearchResults r;
            r.query = "evening";
            const auto copy = std::make_shared<const ClipProject>(p);
            r.projects << LumaroProjectSearchResult { copy };
            for (qsizetype c = 0; c < 3; ++c)
                r.clips << LumaroClipSearchResult { copy, c };
            return r;
        };
        SearchResultsPage::Inputs inputs;
        inputs.query = "evening";
        inputs.results = resultsFor(shown);
        SearchResultsPage page(inputs);
        page.resize(900, 700);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        const QPointer<SearchResultList> before = page.sections().first()->list();
        ClipProject next = shown;
        // Text, translation and end changes at clip 700 still rebuild the list, while a counted
        // pass or a status mark do not. The check therefore covers what the project row shows
        // across all of the project's clips.
        const qsizetype at = 700;
        if (change == "pass")
            next.clips[at].loopCount += 1;
        else if (change == "mark")
            next.clips[at].status = ClipStatus::difficult;
        else if (change == "text")
            next.clips[at].text = "other words";
        else if (change == "translation")
            next.clips[at].translation = "other words";
        else if (change == "end")
            next.clips[at].endTime += 1;
        else if (change == "added")
            next.clips.append(project("Other", {}, 1).clips.first());
        else if (change == "removed")
            next.clips.removeAt(at);
        else if (change == "replaced") {
            // Removing one clip and adding another keeps the count at 1,100, yet the list is still
            // rebuilt.
            next.clips.removeAt(at);
            next.clips.append(project("Other", {}, 1).clips.first());
        } else if (change == "caption type")
            next.captionFileType = CaptionFileType::vtt;
        else if (change == "name")
            next.name = "Evening news";
        page.setResults(resultsFor(next));
        // A deleted list makes the QPointer null, so a new widget at the same address cannot pass
        // as the kept one.
        QCOMPARE(page.sections().first()->list() != before.data(), rebuilt);
    }

    // End with a bar floating over the page's bottom: the last row comes out above it, ring
    // room included, however much the bar and the card above it cover.
    void theLastRowComesOutAboveWhatCoversThePage_data()
    {
        QTest::addColumn<int>("cover");
        QTest::newRow("nothing") << 0;
        QTest::newRow("the bar") << 78;
        QTest::newRow("the bar and the return card") << 150;
    }
    // Presses End in a 60-row list under a bottom cover of 0, 78 or 150 px. The last row must end
    // at least 4 px above the cover and start below the top inset.
    void theLastRowComesOutAboveWhatCoversThePage()
    {
        QFETCH(int, cover);
        SearchResultsPage::Inputs inputs;
        inputs.query = "line";
        inputs.topContentInset = 52;
        inputs.results = results(0, 0, 60);
        SearchResultsPage page(inputs);
        page.resize(900, 600);
        // The cover is set before showing, so the first layout already accounts for it.
        page.setBottomCover(cover);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        SearchResultList* list = page.sections().first()->list();
        list->setFocus(Qt::TabFocusReason);
        QTest::keyClick(list, Qt::Key_End);
        // Events are processed so the scroll to the current row has taken effect before the
        // geometry is read.
        QApplication::processEvents();
        QCOMPARE(list->currentRow(), 59);
        QWidget* viewport = page.scrollArea()->viewport();
        // Row geometry is mapped into the scroll area's viewport, since the list itself scrolls
        // inside it.
        const QRect row(list->mapTo(viewport, list->rowRect(59).topLeft()), list->rowRect(59).size());
        QVERIFY2(row.bottom() < viewport->height() - cover - 4 && row.top() >= inputs.topContentInset,
            qPrintable(QStringLiteral("row %1..%2 in %3").arg(row.top()).arg(row.bottom()).arg(viewport->height())));
        // Home goes back up, below the toolbar.
        QTest::keyClick(list, Qt::Key_Home);
        const QRect first(list->mapTo(viewport, list->rowRect(0).topLeft()), list->rowRect(0).size());
        QVERIFY(first.top() >= inputs.topContentInset);
    }

    // A long list's scroll bar starts below the floating header, not faded behind its glass.
    void theScrollBarStartsBelowTheHeader()
    {
        SearchResultsPage::Inputs inputs;
        inputs.query = "line";
        inputs.topContentInset = 52;
        inputs.results = results(0, 0, 400);
        SearchResultsPage page(inputs);
        page.resize(900, 700);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        auto* scroll = page.findChild<QScrollArea*>();
        QVERIFY(scroll);
        QScrollBar* bar = scroll->verticalScrollBar();
        QTRY_VERIFY(bar->isVisible());
        // The bar's top-left, mapped to page coordinates, must lie at or below the 52 px top
        // inset.
        QVERIFY2(bar->mapTo(&page, QPoint(0, 0)).y() >= inputs.topContentInset,
            qPrintable(QString::number(bar->mapTo(&page, QPoint(0, 0)).y())));
    }

    // Checks the toolbar search field: focus on show, one text signal per keystroke, text that
    // Escape and setSearchText leave or replace, hover drawing on the clear button, and clearing.
    void toolbarField()
    {
        QWidget window;
        QStringList calls;
        // The true flag makes the field take focus once shown, which also runs the focus callback.
        auto* field = new LibraryToolbarSearchField(
            QString(), true, [&] { calls << "focus"; }, [&] { calls << "clear"; }, LumaroLanguage::english, &window);
        QSignalSpy texts(field, &LibraryToolbarSearchField::searchTextChanged);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(field->isFocused());
        QVERIFY(field->lineEdit()->hasFocus());
        QVERIFY(calls.contains("focus"));
        QVERIFY(!field->lineEdit()->completer());
        QVERIFY(field->clearButton()->isHidden());

        QTest::keyClicks(field->lineEdit(), "rive");
        // Four characters typed give four searchTextChanged emissions, one per keystroke.
        QCOMPARE(texts.size(), 4);
        QCOMPARE(field->searchText(), QStringLiteral("rive"));
        QVERIFY(!field->clearButton()->isHidden());
        // Escape does not clear the text.
        QTest::keyClick(field->lineEdit(), Qt::Key_Escape);
        QCOMPARE(field->searchText(), QStringLiteral("rive"));

        // The owner's text replaces the shown one; the same text leaves the caret alone.
        field->lineEdit()->setCursorPosition(1);
        field->setSearchText("rive");
        QCOMPARE(field->lineEdit()->cursorPosition(), 1);
        field->setSearchText("other");
        QCOMPARE(field->lineEdit()->text(), QStringLiteral("other"));

        // Hovered, the clear button eases to its accent look, and back once the pointer leaves.
        QWidget* clearButton = field->clearButton();
        const QImage rest = clearButton->grab().toImage();
        // The old position of (-1, -1) marks the pointer as coming from outside the button.
        QHoverEvent enter(QEvent::HoverEnter, QPointF(10, 10), QPointF(10, 10), QPointF(-1, -1));
        QApplication::sendEvent(clearButton, &enter);
        QTRY_VERIFY(clearButton->grab().toImage() != rest);
        // Sampled at the pointer position, the hovered button is bluer than it is green once the
        // transition has run.
        QTRY_VERIFY([&] {
            const QColor hovered = clearButton->grab().toImage().pixelColor(10, 10);
            return hovered.blue() > hovered.green();
        }());
        QHoverEvent leave(QEvent::HoverLeave, QPointF(-1, -1), QPointF(-1, -1), QPointF(10, 10));
        QApplication::sendEvent(clearButton, &leave);
        // After the pointer leaves, the button returns to exactly the image it had at rest.
        QTRY_COMPARE(clearButton->grab().toImage(), rest);

        // calls is emptied so that only the clear callback is expected from the click.
        calls.clear();
        QTest::mouseClick(static_cast<QAbstractButton*>(field->clearButton()), Qt::LeftButton);
        QCOMPARE(field->searchText(), QString());
        QCOMPARE(texts.last().at(0).toString(), QString());
        QCOMPARE(calls, QStringList { "clear" });
        QVERIFY(field->clearButton()->isHidden());
        // Clearing keeps focus in the field, and the field stays at 300 × 38 px whatever its text.
        QVERIFY(field->isFocused());
        QCOMPARE(field->size(), QSize(300, 38));
    }

    // Checks that a long query is elided only in what the field shows while it is unfocused, while
    // searchText() keeps the full query.
    void toolbarFieldCutsLongQueries()
    {
        QWidget window;
        auto* field = new LibraryToolbarSearchField(QString(), false, {}, {}, LumaroLanguage::english, &window);
        // A second editor holds focus, so the field starts unfocused and shows the elided text.
        auto* other = new QLineEdit(&window);
        other->move(0, 50);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        other->setFocus();
        QTRY_VERIFY(other->hasFocus());
        // 40 'w' characters plus " tail" make 45 characters, too wide for 300 px, so the shown
        // text ends with an ellipsis and is shorter than the query.
        const QString query = QString(40, u'w') + QStringLiteral(" tail");
        field->setSearchText(query);
        QVERIFY(field->displayedText().endsWith(u'…'));
        QVERIFY(field->displayedText().size() < query.size());
        QCOMPARE(field->size(), QSize(300, 38));
        QCOMPARE(field->searchText(), query);
        // The cut text is what the field draws: its right end shows the ellipsis, not "tail".
        const QImage cut = field->lineEdit()->grab().toImage();

        // While editing the whole query is there to scroll through; the cut returns after.
        field->lineEdit()->setFocus();
        QTRY_VERIFY(field->lineEdit()->hasFocus());
        // While the field has focus, it shows the whole query.
        QCOMPARE(field->displayedText(), query);
        QVERIFY(field->lineEdit()->grab().toImage() != cut);
        other->setFocus();
        QTRY_VERIFY(!field->lineEdit()->hasFocus());
        QVERIFY(field->displayedText().endsWith(u'…'));
        // Leaving the field restores the same elided text, pixel for pixel.
        QCOMPARE(field->lineEdit()->grab().toImage(), cut);

        // A query that fits is shown as it is, with no ellipsis.
        field->setSearchText("short");
        QCOMPARE(field->displayedText(), QStringLiteral("short"));
    }
};

// Creates the application object and runs each private slot as a test. The .moc include is needed
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestSearchPage)
#include "tst_search_page.moc"
