/*
 * Tests the library page at three levels. The first level is the page's computed state (order,
 * sections, tag and search filters, titles, subtitles, empty-state texts) built from hand-made
 * project records. The second is a single card's texts, tag chips and drawing. The third is a
 * LibraryContentPane shown over a real ProjectStore from librarytest::Fixture: it checks that the
 * shelf follows store changes, that the context menu and delete confirmation work, and how the
 * error line reads and is laid out. Fixture::project advances the fixture clock one second per
 * project, and the pane sorts newest first, so creation order sets shelf order.
 */
#include "LibraryTestKit.h"
#include "support/JoinedEmoji.h"

#include "support/Uuid.h"
#include "ui/kit/ConfirmationDialog.h"
#include "ui/kit/ContextMenu.h"
#include "ui/kit/LumaroStyle.h"
#include "ui/kit/ProjectCover.h"
#include "ui/kit/TagChip.h"
#include "ui/kit/TextLines.h"
#include "ui/l10n/LocalizedNames.h"
#include "ui/l10n/LumaroLocalization.h"
#include "ui/library/LibraryContentPane.h"
#include "ui/library/ProjectShelf.h"

#include <QtEndian>

#include <QDir>
#include <QFontMetricsF>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

using namespace lumaro;
using librarytest::Fixture;

namespace {

// A project record built without the store. minute sets updatedAt on a fixed morning and so the
// shelf order, newest first. It must stay within 0–59; the callers use 0 to 5.
ClipProject record(const QString& name, ProcessStatus status, int minute, QStringList tags = {})
{
    ClipProject p;
    p.id = QUuid::createUuid();
    p.name = name;
    p.processStatus = status;
    p.tags = std::move(tags);
    p.updatedAt = QDateTime(QDate(2026, 3, 1), QTime(9, minute), Qt::UTC);
    return p;
}

// Project names in list order, so that order and filtering can be compared as one list.
QStringList names(const QList<ClipProject>& projects)
{
    QStringList out;
    for (const auto& p : projects)
        out << p.name;
    return out;
}

// The page state in English with a US locale, so titles, subtitles and dates read as in the
// expected strings.
LibraryPageState state(const QList<ClipProject>& projects, LibraryFilter filter = LibraryFilter::all,
    std::optional<QString> tag = std::nullopt, const QString& search = {})
{
    return LibraryPageState::make(projects, filter, tag, search, LumaroLanguage::english, QLocale("en_US"));
}

// The library page on the fixture's store alone, shown at 900 x 700.
std::unique_ptr<LibraryContentPane> shownPane(Fixture& f)
{
    // Only the store is set; every callback is left at its default.
    LibraryContentPane::Inputs inputs;
    inputs.store = f.store.get();
    auto pane = std::make_unique<LibraryContentPane>(inputs);
    pane->resize(900, 700);
    pane->show();
    // The caller waits for the window to be exposed before it inspects the pane.
    return pane;
}

} // namespace

class TestLibraryPage : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The subtitles use the "%d projects …" keys as they are, so a count of one still reads "1
    // projects".
    void sections_data()
    {
        QTest::addColumn<LibraryFilter>("filter");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        // Six projects over five statuses. The "all" row lists them by their minutes 5, 4, 3, 2,
        // 1, 1.
        QTest::newRow("all") << LibraryFilter::all
                             << QStringList { "Processing", "Failed", "Done", "Ready", "Setup", "Setup too" }
                             << "All Projects"
                             << "6 projects in your learning library";
        QTest::newRow("complete") << LibraryFilter::complete << QStringList { "Done" } << "Finished"
                                  << "1 projects with generated clips";
        QTest::newRow("ready") << LibraryFilter::ready << QStringList { "Ready" } << "Ready"
                               << "1 projects ready for caption processing";
        QTest::newRow("setup") << LibraryFilter::setup << QStringList { "Setup", "Setup too" } << "Setup"
                               << "2 projects still waiting on source files";
    }
    void sections()
    {
        QFETCH(LibraryFilter, filter);
        QFETCH(QStringList, expected);
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        // Newest first; equal times keep store order ("Setup" before "Setup too").
        const QList<ClipProject> projects { record("Setup", ProcessStatus::notReady, 1),
            record("Ready", ProcessStatus::readyToProcess, 2), record("Done", ProcessStatus::completed, 3),
            record("Setup too", ProcessStatus::notReady, 1), record("Failed", ProcessStatus::failed, 4),
            record("Processing", ProcessStatus::processing, 5) };
        // Each of these filters matches at least one project, so the shelf is shown.
        const LibraryPageState s = state(projects, filter);
        QCOMPARE(names(s.sortedProjects), expected);
        QCOMPARE(s.title, title);
        QCOMPARE(s.subtitle, subtitle);
        QVERIFY(s.showsShelf);
    }

    // Tag filtering ignores case and surrounding blanks: "Song", "song" and " SONG " all match.
    void tagAndSearch()
    {
        const QList<ClipProject> projects { record("Café Talk", ProcessStatus::completed, 1, { "Song" }),
            record("Other", ProcessStatus::notReady, 2, { "song", "x" }), record("Plain", ProcessStatus::notReady, 3),
            record("Blanks", ProcessStatus::notReady, 0, { " SONG " }) };
        const LibraryPageState byTag = state(projects, LibraryFilter::all, QString("Song"));
        // Blanks has minute 0, the oldest, so it comes last. Plain has no tag and drops out.
        QCOMPARE(names(byTag.sortedProjects), (QStringList { "Other", "Café Talk", "Blanks" }));
        // The title shows the selected tag as it was given.
        QCOMPARE(byTag.title, QStringLiteral("Song"));
        QCOMPARE(byTag.subtitle, QStringLiteral("3 projects tagged \"Song\"."));
        // The row of a tag stored with blanks opens a page of the same projects.
        QCOMPARE(state(projects, LibraryFilter::all, QString(" SONG ")).sortedProjects.size(), 3);

        // The search " cafe " finds "Café Talk": it is trimmed, and matched without regard to case
        // or the accent.
        const LibraryPageState search = state(projects, LibraryFilter::all, std::nullopt, " cafe ");
        QCOMPARE(names(search.sortedProjects), QStringList { "Café Talk" });
        QCOMPARE(search.title, QStringLiteral("Search Results"));
        // The subtitle counts against all four projects and quotes the search as typed, blanks
        // included.
        QCOMPARE(search.subtitle, QStringLiteral("1 of 4 projects match \" cafe \"."));
        // A search for a status name finds the projects in that status; "Café Talk" is the only
        // completed one.
        QCOMPARE(names(state(projects, LibraryFilter::all, std::nullopt, "Completed").sortedProjects),
            QStringList { "Café Talk" });

        // A search of blanks alone counts as no search: every project shows under the plain "All
        // Projects" title.
        const LibraryPageState blanks = state(projects, LibraryFilter::all, std::nullopt, "   ");
        QCOMPARE(blanks.sortedProjects.size(), 4);
        QCOMPARE(blanks.title, QStringLiteral("All Projects"));
    }

    void emptyStates()
    {
        // With no projects at all, the first-project state shows whatever the section, tag or
        // search.
        const LibraryPageState none = state({}, LibraryFilter::setup, QString("x"), "y");
        QVERIFY(!none.showsShelf);
        QCOMPARE(none.emptySymbol, QStringLiteral("books.vertical"));
        QCOMPARE(none.emptyTitle, QStringLiteral("Create your first project"));
        QVERIFY(none.emptyOffersNewProject);
        QCOMPARE(state({}).subtitle, QStringLiteral("0 projects in your learning library"));

        // With projects present but none matching, the message names the cause: a section, a tag
        // or a search. It offers no new project.
        const QList<ClipProject> projects { record("A", ProcessStatus::notReady, 1) };
        const LibraryPageState section = state(projects, LibraryFilter::complete);
        QCOMPARE(section.emptyTitle, QStringLiteral("No projects match this section"));
        QCOMPARE(section.emptyMessage, QStringLiteral("Choose another section in the sidebar to see more projects."));
        QVERIFY(!section.emptyOffersNewProject);
        QCOMPARE(state(projects, LibraryFilter::all, QString("none")).emptyMessage,
            QStringLiteral("Choose another tag or section in the sidebar."));
        QCOMPARE(state(projects, LibraryFilter::all, std::nullopt, "zzz").emptyMessage,
            QStringLiteral("Clear the search field or try another project name."));
    }

    // The empty state's message wraps inside its own width and shows every line, also in Japanese,
    // whose lines break anywhere (it was laid out one line high and cut mid-word).
    void emptyStateMessageShowsWhole_data()
    {
        // The language is stored as an int because the data table holds plain values.
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("tag");
        QTest::newRow("en, tag") << int(LumaroLanguage::english) << "nothing";
        QTest::newRow("ja, tag") << int(LumaroLanguage::japanese) << "nothing";
        QTest::newRow("ja, no projects") << int(LumaroLanguage::japanese) << "";
        QTest::newRow("zh, tag") << int(LumaroLanguage::chineseSimplified) << "nothing";
    }
    void emptyStateMessageShowsWhole()
    {
        QFETCH(int, language);
        QFETCH(QString, tag);
        Fixture f;
        // With a tag, one project tagged "song" exists, so the tag "nothing" gives an empty tag
        // page. Without one the store is empty and the first-project message shows.
        if (!tag.isEmpty())
            f.project("One", { "song" });
        LibraryContentPane::Inputs inputs;
        inputs.store = f.store.get();
        inputs.language = LumaroLanguage(language);
        if (!tag.isEmpty())
            inputs.selectedTag = tag;
        LibraryContentPane pane(inputs);
        pane.resize(900, 700);
        pane.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        // Lets pending layout events run before the label's geometry is read.
        QCoreApplication::processEvents();
        const QString message = localized(LumaroLanguage(language),
            tag.isEmpty() ? "Import media and captions, then study short repeatable clips."
                          : "Choose another tag or section in the sidebar.");
        QLabel* label = nullptr;
        for (QLabel* candidate : pane.findChildren<QLabel*>()) {
            // U+2060 word joiners are removed before comparing, so the label matches whether or
            // not its text contains them. The last visible match wins.
            if (candidate->text().remove(QChar(0x2060)) == message && candidate->isVisible())
                label = candidate;
        }
        QVERIFY(label);
        // A label shorter than its height for its width would cut off its last lines.
        QVERIFY2(label->height() >= label->heightForWidth(label->width()),
            qPrintable(QStringLiteral("%1 px high, needs %2 at %3 px")
                           .arg(label->height())
                           .arg(label->heightForWidth(label->width()))
                           .arg(label->width())));
        // The message stays within 380 px, so it wraps instead of spreading across the page.
        QVERIFY(label->width() <= 380);
        // Still centred under the title.
        QVERIFY(qAbs(label->geometry().center().x() - label->parentWidget()->width() / 2) <= 2);
    }

    void cardTexts()
    {
        // Five tags give two chips and "+3". Two empty clips give the count "2 clips".
        ClipProject p = record("Video", ProcessStatus::completed, 1, { "a", "b", "c", "d", "e" });
        p.mediaFileType = MediaFileType::video;
        p.lastStudiedAt = QDateTime(QDate(2026, 3, 5), QTime(12, 0), Qt::UTC);
        p.clips = { ClipEntry {}, ClipEntry {} };
        const ProjectCardText text = ProjectCardText::make(p, LumaroLanguage::english, QLocale("en_US"));
        QCOMPARE(text.chips, (QStringList { "a", "b", "+3" }));
        QCOMPARE(text.clipCount, QStringLiteral("2 clips"));
        // The media line joins the media kind and the last study date, formatted for en_US.
        QCOMPARE(text.mediaLine, QStringLiteral("video - last Mar 5"));

        ClipProject bare = record("Bare", ProcessStatus::notReady, 1, { "one", "two", "three" });
        const ProjectCardText plain = ProjectCardText::make(bare, LumaroLanguage::english, QLocale("en_US"));
        QCOMPARE(plain.chips, (QStringList { "one", "two", "+1" }));
        // With no media type and no study date, both halves fall back to their own words.
        QCOMPARE(plain.mediaLine, QStringLiteral("no media - not studied"));
        const ProjectCardText japanese = ProjectCardText::make(p, LumaroLanguage::japanese, QLocale("ja_JP"));
        // The Japanese date is formatted for ja_JP, and the media kind comes from the localized
        // display name.
        QVERIFY(japanese.mediaLine.contains(QStringLiteral("3月5日")));
        QVERIFY(japanese.mediaLine.contains(localizedDisplayName(MediaFileType::video, LumaroLanguage::japanese)));
    }

    // Chips for the first two tags, then "+N" for the rest, all in the card's one row: a tag too
    // long for its share is cut with "…", a short one and the count are shown whole.
    void tagChipsShareTheRow_data()
    {
        // The tags to show, and the chips that must appear exactly as stored. A chip not listed
        // may be cut with "…" or shown whole.
        QTest::addColumn<QStringList>("tags");
        QTest::addColumn<QStringList>("whole"); // chips shown as stored
        const QString longTag = QStringLiteral("international-broadcast-news-archive");
        // The long first tag takes most of the row and is cut, while "b" and the count "+2" stay
        // whole.
        QTest::newRow("first fills the row, four tags")
            << QStringList { longTag, "b", "c", "d" } << QStringList { "b", "+2" };
        QTest::newRow("two long, five tags")
            << QStringList { longTag, longTag + "2", "c", "d", "e" } << QStringList { "+3" };
        QTest::newRow("short, then long, three tags") << QStringList { "a", longTag, "c" } << QStringList { "a", "+1" };
        // With only two tags there is no count chip. Both long tags may be cut.
        QTest::newRow("two long") << QStringList { longTag, longTag } << QStringList {};
        QTest::newRow("one long") << QStringList { longTag } << QStringList {};
        QTest::newRow("short ones") << QStringList { "a", "b", "c" } << QStringList { "a", "b", "+1" };
        // Measured and cut as drawn: each joined emoji one picture.
        QTest::newRow("emoji only") << QStringList { "🏳️‍🌈👨‍👩‍👧‍👦" } << QStringList { "🏳️‍🌈👨‍👩‍👧‍👦" };
        QTest::newRow("emoji only, three tags")
            << QStringList { "🏳️‍🌈👨‍👩‍👧‍👦", "🧑🏿‍🤝‍🧑🏻", "c" } << QStringList { "🏳️‍🌈👨‍👩‍👧‍👦", "🧑🏿‍🤝‍🧑🏻", "+1" };
    }
    void tagChipsShareTheRow()
    {
        QFETCH(QStringList, tags);
        QFETCH(QStringList, whole);
        // The card is built with empty callbacks; only its layout is read.
        ProjectCard card(record("Tags", ProcessStatus::notReady, 1, tags), LumaroLanguage::english, {}, {}, {});
        const QList<QRect> rects = card.chipRects();
        const QStringList lines = card.chipLines();
        QCOMPARE(rects.size(), card.text().chips.size());
        QCOMPARE(lines.size(), rects.size());
        // right tracks where the previous chip ended. The first chip may start no earlier than the
        // card's padding.
        int right = ProjectCard::padding;
        for (qsizetype i = 0; i < rects.size(); ++i) {
            // Chips run left to right without overlapping.
            QVERIFY2(rects[i].left() >= right, qPrintable(lines[i]));
            // Every chip keeps some room for text inside its horizontal padding.
            QVERIFY(rects[i].width() > 2 * TagChip::horizontalPadding);
            right = rects[i].right() + 1;
            const QString& chip = card.text().chips[i];
            if (whole.contains(chip)) {
                QCOMPARE(lines[i], chip);
            } else if (lines[i] != chip) {
                QVERIFY2(lines[i].endsWith(QChar(0x2026)), qPrintable(lines[i]));
            }
            // The text fits its capsule.
            QVERIFY(TextLines::naturalWidth(lines[i], TagChip::chipFont())
                <= rects[i].width() - 2 * TagChip::horizontalPadding + 0.5);
        }
        // The whole row ends within the cover's width.
        QVERIFY(right <= ProjectCard::padding + ProjectCard::coverWidth);
    }

    void paneWithRealStore()
    {
        Fixture f;
        // "Older" is created a second before "Newer", so "Newer" comes first on the shelf.
        const QUuid older = f.project("Older", { "Song" });
        const QUuid newer = f.project("Newer");
        QList<QUuid> opened;
        QList<QUuid> edited;
        LibraryContentPane::Inputs inputs;
        inputs.store = f.store.get();
        inputs.openProject = [&](const QUuid& id) { opened << id; };
        inputs.editProject = [&](const QUuid& id) { edited << id; };
        LibraryContentPane pane(inputs);
        pane.resize(900, 700);
        pane.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pane));

        QCOMPARE(pane.shelf()->cards().size(), 2);
        QCOMPARE(pane.shelf()->cards()[0]->project().id, newer);
        QCOMPARE(pane.subtitleLabel()->palette().color(QPalette::WindowText),
            LumaroStyle::secondaryText(LumaroStyle::colorScheme(&pane)));
        // A click near the top-left corner of the second card opens that card's project.
        QTest::mouseClick(pane.shelf()->cards()[1], Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(opened, QList<QUuid> { older });

        // The store's list drives the page: a new project appears at once.
        f.project("Newest");
        QCOMPARE(pane.shelf()->cards().size(), 3);
        // The selected tag "song" matches the project tagged "Song"; the title's tooltip shows the
        // tag as selected.
        pane.setSelectedTag(QString("song"));
        QCOMPARE(pane.shelf()->cards().size(), 1);
        QCOMPARE(pane.titleLabel()->toolTip(), QStringLiteral("song"));
        pane.setSelectedTag(std::nullopt);
        // A hidden page catches up when it is shown again.
        pane.hide();
        const QUuid hidden = f.project("While hidden");
        // While hidden, the pane keeps showing three cards. The fourth appears only once it is
        // shown again.
        QCOMPARE(pane.shelf()->cards().size(), 3);
        pane.show();
        QCOMPARE(pane.shelf()->cards().size(), 4);
        // Removing the extra project leaves three: "Newest", "Newer", "Older", so the last card is
        // "Older".
        f.store->deleteProject(hidden);

        // Edit from the context menu; Delete only asks.
        ProjectCard* card = pane.shelf()->cards().last();
        // The menu has four entries. Index 1 edits and index 3 deletes.
        const auto items = card->contextMenu()->items();
        QCOMPARE(items.size(), 4);
        items[1].action();
        QCOMPARE(edited, QList<QUuid> { older });
        // Delete only records the pending project and shows the confirmation; the store keeps all
        // three projects until it is confirmed.
        items[3].action();
        QCOMPARE(pane.projectPendingDeletion()->id, older);
        QVERIFY(pane.deleteConfirmation()->isPresented());
        QCOMPARE(f.store->projects().size(), 3);
        pane.cancelDeletion();
        QVERIFY(!pane.deleteConfirmation()->isPresented());
        QCOMPARE(f.store->projects().size(), 3);

        const QString folder = f.home.root() + QStringLiteral("/Projects/") + uuidText(older);
        // The clock moves on first, so the photo change carries a later time than any other
        // project.
        f.clock.advance(1000);
        f.store->setProjectPhoto(f.image("cover.png"), older);
        QVERIFY(QDir(folder).exists());
        // The photo made it the newest: it now leads the shelf.
        QCOMPARE(pane.shelf()->cards().first()->project().id, older);
        pane.shelf()->cards().first()->contextMenu()->items()[3].action();
        // Confirming removes the project from the store at once. The folder goes later, which is
        // why the next check waits.
        pane.confirmDeletion();
        QVERIFY(!f.store->project(older));
        QTRY_VERIFY(!QDir(folder).exists()); // once the list without it is on disk
        QCOMPARE(pane.shelf()->cards().size(), 2);
        QVERIFY(!pane.deleteConfirmation()->isPresented());
    }

    // The store changes on every pass of a playing clip: the cards stay as they are until something
    // a card shows changes.
    void aPassKeepsTheCards()
    {
        Fixture f;
        // "Playing" is created before "Other", so "Other" leads the shelf until the pass below.
        const QUuid id = f.project("Playing");
        f.project("Other");
        const QUuid clip = *f.store->addManualClip(id, 1, 2, QStringLiteral("line"), {}, {}, ClipStatus::new_);
        const auto pane = shownPane(f);
        QVERIFY(QTest::qWaitForWindowExposed(pane.get()));
        QSignalSpy published(f.store.get(), &ProjectStore::projectsChanged);
        f.clock.advance(1000);
        // addManualClip returns an optional, dereferenced here because the clip must exist. The
        // clock advance before the pass gives it a later time.
        f.store->recordLumaro(clip, id); // the first pass dates the card's last study
        QTRY_VERIFY(!published.isEmpty());
        // The pass made the project the newest: it leads the shelf.
        QCOMPARE(pane->shelf()->cards().first()->project().id, id);
        QVERIFY(pane->shelf()->cards().first()->text().mediaLine.contains(QStringLiteral("last")));
        // Guarded pointers, so a card that was destroyed and replaced would show up as changed or
        // null.
        const auto cards = [&pane] {
            QList<QPointer<ProjectCard>> out;
            for (ProjectCard* card : pane->shelf()->cards())
                out << card;
            return out;
        };
        const QList<QPointer<ProjectCard>> before = cards();
        QCOMPARE(before.size(), 2);
        // These later passes keep the project's place; only the loop count changes.
        f.clock.advance(4000);
        published.clear();
        f.store->recordLumaro(clip, id);
        f.store->recordLumaro(clip, id);
        QTRY_VERIFY(!published.isEmpty());
        // Three passes in all, the one above and these two, give a loop count of 3.
        QCOMPARE(f.store->project(id)->clips[0].loopCount, 3);
        // The same card objects, in the same order, still stand.
        QCOMPARE(cards(), before);
        for (const auto& card : before)
            QVERIFY(card);

        published.clear();
        f.store->updateProjectName(id, QStringLiteral("Renamed"));
        QTRY_VERIFY(!published.isEmpty());
        // A rename is shown on the card the project already had.
        QCOMPARE(pane->shelf()->cards().first()->text().name, QStringLiteral("Renamed"));
        // A rename changes what the card shows, yet the card object is kept and only updated.
        QCOMPARE(pane->shelf()->cards().first(), before.first().data());
    }

    // A card stays as long as its project is listed: its menu looks the project up when chosen
    // and holds no copy of it, which would keep a replaced clip list alive for the whole run.
    void aKeptCardHoldsNoReplacedClips()
    {
        const auto lines = [](const QString& prefix) {
            QList<ClipEntry> clips;
            // Three blocks' worth of clips, so the list spans more than one block.
            for (int n = 0; n < 3 * int(ClipList::blockSize); ++n) {
                ClipEntry clip;
                clip.id = QUuid::createUuid();
                clip.text = prefix + QString::number(n);
                clips << clip;
            }
            return clips;
        };
        ClipProject project = record("Long", ProcessStatus::completed, 1);
        project.clips = lines(QStringLiteral("old "));
        // old shares its data with project.clips; it is the only other holder left once project is
        // reset below.
        ClipList old = project.clips;
        QList<ClipProject> deleted;
        ProjectShelfSection::Inputs inputs;
        inputs.projects = { project };
        inputs.deleteProject = [&](const ClipProject& p) { deleted << p; };
        // A shelf section alone, with no store. The delete callback records the project it is
        // handed.
        ProjectShelfSection shelf(std::move(inputs));
        ProjectCard* card = shelf.cards().first();

        // A caption import under a new name: the card and its cover show the new copy.
        ClipProject imported = project;
        imported.name = QStringLiteral("Long, imported");
        imported.clips = lines(QStringLiteral("new "));
        // Drops the test's own reference to the old clips, so old and whatever the card may hold
        // are the only holders left.
        project = ClipProject();
        shelf.setProjects({ imported }, LumaroLanguage::english);
        // The same card is kept for the renamed project with new clips.
        QCOMPARE(shelf.cards().first(), card);

        // Nothing else holds the old list now: changing one of its clips copies no block.
        const ClipEntry* first = &std::as_const(old).at(0);
        old[0].loopCount = 1;
        QCOMPARE(&std::as_const(old).at(0), first);

        // The delete entry hands over the project as listed now: the imported one, sharing its
        // clip data with imported.
        card->contextMenu()->items()[3].action();
        QCOMPARE(deleted.size(), 1);
        QCOMPARE(deleted.first().name, QStringLiteral("Long, imported"));
        QVERIFY(deleted.first().clips.isSharedWith(imported.clips));
    }

    void projectDeletedWhileMenuIsOpen()
    {
        Fixture f;
        const QUuid id = f.project("Going");
        const auto pane = shownPane(f);
        QVERIFY(QTest::qWaitForWindowExposed(pane.get()));
        // The entries are copied out before the project goes, so they outlive the card.
        const auto items = pane->shelf()->cards().first()->contextMenu()->items();
        items[3].action(); // Delete asks
        f.store->deleteProject(id); // gone meanwhile (another window)
        // Deleting the project in the store clears the pending deletion.
        QVERIFY(!pane->projectPendingDeletion());
        // Entries of a card that no longer exists still run safely.
        items[0].action();
        items[1].action();
        items[3].action();
        // Confirming with nothing pending changes nothing; the store is already empty, and the
        // empty state shows.
        pane->confirmDeletion();
        QVERIFY(f.store->projects().isEmpty());
        QVERIFY(pane->emptyStateWidget()->isVisible());
    }

    void errorLine()
    {
        Fixture f;
        LibraryContentPane::Inputs inputs;
        inputs.store = f.store.get();
        inputs.language = LumaroLanguage::japanese;
        LibraryContentPane pane(inputs);
        pane.resize(900, 700);
        pane.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        QVERIFY(!pane.errorLabel()->isVisible());
        // The error arrives after the pane was built; the label follows the store's last error.
        f.store->setLastError(QStringLiteral("This image format is not supported."));
        QVERIFY(pane.errorLabel()->isVisible());
        // In the Japanese pane, the English error is shown translated.
        QVERIFY(pane.errorLabel()->text() != QStringLiteral("This image format is not supported."));
        // Plain text format makes markup in an error show as typed rather than be rendered.
        QCOMPARE(pane.errorLabel()->textFormat(), Qt::PlainText);
        f.store->setLastError(QStringLiteral("<b>outside</b> text"));
        QCOMPARE(pane.errorLabel()->text(), QStringLiteral("<b>outside</b> text"));
        // Bottom-left, 28 clear of the edges.
        QCOMPARE(pane.errorLabel()->geometry().left(), 28);
        QCOMPARE(pane.errorLabel()->geometry().bottom() + 1, pane.height() - 28);
        // Clearing the error hides the line again.
        f.store->setLastError(std::nullopt);
        QVERIFY(!pane.errorLabel()->isVisible());
    }

    // Each line of the error box fits inside it, and the box stays 28 clear of the left and bottom edges.
    static void checkErrorBox(const LibraryContentPane& pane)
    {
        const QLabel* box = pane.errorLabel();
        QVERIFY(box->isVisible());
        QCOMPARE(box->geometry().left(), 28);
        QCOMPARE(box->geometry().bottom() + 1, pane.height() - 28);
        const QStringList lines = box->text().split(u'\n');
        QVERIFY(lines.size() <= 2);
        const QFontMetrics metrics(box->font());
        // Twenty pixels cover the box's top and bottom padding around its lines.
        QVERIFY(box->height() >= lines.size() * metrics.height() + 20);
        for (const QString& line : lines)
            QVERIFY2(metrics.horizontalAdvance(line) <= box->width() - 36, qPrintable(line));
    }

    void errorLineAtStartIsWholeAndWraps()
    {
        // A damaged project list: the store reports it while the window is still being built.
        TempStorageRoot home;
        // A cut-off JSON list, so loading fails when the store is constructed, before any pane
        // exists.
        TempStorageRoot::writeFile(home.root() + QStringLiteral("/projects.json"), "[{\"id\": \"");
        ProjectStore store { ProjectStorage(home.root()) };
        QVERIFY(store.lastError() && store.lastError()->startsWith(QStringLiteral("Couldn’t load projects. ")));

        LibraryContentPane::Inputs inputs;
        inputs.store = &store;
        inputs.language = LumaroLanguage::japanese;
        QWidget window;
        // The pane sits in a margin-free layout, so its width follows the window's width when
        // resized below.
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* pane = new LibraryContentPane(inputs);
        layout->addWidget(pane);
        window.resize(1100, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The composed lead is English in every language; the description has no translation either.
        QCOMPARE(pane->errorLabel()->text(), *store.lastError());
        checkErrorBox(*pane);

        // A description with a translation is shown translated after the English lead.
        store.setLastError(StoreFileFailure { StoreFileFailure::Operation::saveProjects,
            QStringLiteral("Couldn’t copy the imported file.") });
        // The save operation gives the English lead "Couldn’t save projects. " and the description
        // is looked up in Japanese.
        QCOMPARE(pane->errorLabel()->text(),
            QStringLiteral("Couldn’t save projects. ")
                + localized(LumaroLanguage::japanese, "Couldn’t copy the imported file."));
        QVERIFY(!pane->errorLabel()->text().endsWith(QStringLiteral("Couldn’t copy the imported file.")));
        checkErrorBox(*pane);

        // The start's word on changes lost from a damaged journal is the learner's language, the date as it is.
        const LostChanges lost { QDateTime(QDate(2026, 12, 15), QTime(2, 59, 53), Qt::LocalTime) };
        store.setLastError(lost);
        // The Japanese row for "Changes made after %@ …" is filled with the local time, formatted
        // year-month-day and 24-hour.
        QCOMPARE(pane->errorLabel()->text(),
            QStringLiteral("Lumaro の起動時に 2026-12-15 02:59:53 より後の変更を復元できませんでした。変更の記録が破損しています。"));
        checkErrorBox(*pane);

        // Narrow: two lines at most, the rest cut with "…"; wider again: one line.
        const QString longMessage = QStringLiteral("word ").repeated(80).trimmed();
        store.setLastError(longMessage);
        window.resize(420, 700);
        // Waits until the layout has given the pane the window's new width.
        QTRY_COMPARE(pane->width(), 420);
        // A single line feed means exactly two lines.
        QCOMPARE(pane->errorLabel()->text().count(u'\n'), 1);
        QVERIFY(pane->errorLabel()->text().endsWith(u'…'));
        checkErrorBox(*pane);
        store.setLastError(QStringLiteral("Short."));
        QCOMPARE(pane->errorLabel()->text(), QStringLiteral("Short."));
        checkErrorBox(*pane);
        // A short message shrinks the box to fit instead of keeping the earlier width.
        QVERIFY(pane->errorLabel()->width() < 200);
    }

    // A card draws a joined emoji (a rainbow flag, a family) as one picture wherever its project's text shows: the
    // name under the cover, a tag's chip and the name on the cover's title page.
    void cardsDrawAJoinedEmojiAsOnePicture_data()
    {
        test::addJoinedEmojiRows();
    }
    void cardsDrawAJoinedEmojiAsOnePicture()
    {
        QFETCH(QString, emoji);
        const auto shot = [](const QString& text) {
            ClipProject project = record(text, ProcessStatus::notReady, 1, { text });
            // A fixed id keeps the cover's colours the same in every shot, so pixels differ only
            // where the text does.
            project.id = QUuid::fromString(QStringLiteral("{8d5c3a52-4bd1-4a57-9a52-1c2f0c7f3b11}")); // its colours
            ProjectCard card(project, LumaroLanguage::english, {}, {}, {});
            QImage image(card.size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            card.render(&image);
            return image;
        };
        // The shot without an emoji is the reference: any pixel that differs from it belongs to
        // the emoji.
        const QImage plain = shot(QStringLiteral("Pride"));
        const QImage one = shot(QStringLiteral("Pride 🙂"));
        const QImage joined = shot(QStringLiteral("Pride ") + emoji);
        // The last column where the emoji's ink lies, in a band of the card: where the shot differs from the one
        // without an emoji.
        const auto inkEnd = [&plain](const QImage& image, int top, int bottom) {
            // -1 means no differing pixel was found in the band.
            int end = -1;
            for (int y = top; y < bottom; ++y)
                for (int x = 0; x < image.width(); ++x)
                    if (image.pixel(x, y) != plain.pixel(x, y))
                        end = std::max(end, x);
            return end;
        };
        // Rows above nameTop hold the cover with its title page; rows from there down hold the
        // name and the tag chip.
        const int nameTop = ProjectCard::padding + ProjectCard::coverHeight;
        const QList<std::pair<QString, std::pair<int, int>>> bands { { QStringLiteral("cover"), { 0, nameTop } },
            { QStringLiteral("name and tag"), { nameTop, one.height() } } };
        for (const auto& [band, rows] : bands) {
            const int oneEnd = inkEnd(one, rows.first, rows.second);
            const int joinedEnd = inkEnd(joined, rows.first, rows.second);
            // A joined emoji must end within 2 px of where one simple emoji ends: drawn as one
            // picture, not as its parts side by side. oneEnd > 0 checks that the single emoji drew
            // at all.
            QVERIFY2(oneEnd > 0 && std::abs(joinedEnd - oneEnd) <= 2,
                qPrintable(QStringLiteral("%1: ink to %2 px, one emoji's to %3 px").arg(band).arg(joinedEnd).arg(oneEnd)));
        }
    }

    void coversAndLongNames()
    {
        Fixture f;
        // A 10,000-character name, a tag wrapped in right-to-left override marks, and an emoji
        // tag, with a real 300 × 450 cover photo.
        const QUuid id = f.project(QString(10000, u'W'), { QStringLiteral("\u202Etag\u202C"), QStringLiteral("😀") });
        f.store->setProjectPhoto(f.image("cover.png", QSize(300, 450)), id);
        // A picture whose header declares 30,000 × 30,000: never decoded, the artwork stands in.
        const QUuid huge = f.project("Huge");
        QImage header(1, 1, QImage::Format_RGB32);
        header.fill(Qt::red);
        QByteArray bytes;
        {
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            header.save(&buffer, "PNG");
        }
        // Width and height live at offsets 16 and 20 of the IHDR chunk; the CRC is left stale.
        const quint32 side = qToBigEndian<quint32>(30000);
        bytes.replace(16, 4, reinterpret_cast<const char*>(&side), 4);
        bytes.replace(20, 4, reinterpret_cast<const char*>(&side), 4);
        f.store->setProjectPhoto(f.source("huge.png", bytes), huge);
        // A third project's photo is a file that is not a picture at all.
        f.store->setProjectPhoto(f.source("notimage.png", "not a picture"), f.project("Broken"));

        const auto pane = shownPane(f);
        QVERIFY(QTest::qWaitForWindowExposed(pane.get()));
        // Painting the whole pane exercises every cover, whichever picture each one has.
        const QImage shot = pane->grab().toImage();
        QVERIFY(!shot.isNull());
        for (ProjectCard* card : pane->shelf()->cards())
            QCOMPARE(card->width(), ProjectCard::cardWidth);
        // Even the 10,000-character name leaves the title no wider than the pane.
        QVERIFY(pane->titleLabel()->width() <= pane->width());
    }
};

// The pane and cards are widgets, so this test needs a full application, unlike the table test.
QTEST_MAIN(TestLibraryPage)
#include "tst_library_page.moc"
