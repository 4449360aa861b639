/*
 * Tests the library search: the one-shot `LumaroLibrarySearch::results` and the incremental
 * `LumaroSearchIndex`, which must give the same answers. Helper builders make clips and projects
 * with fresh UUIDs and update times set as minute offsets from a fixed base, so every expected
 * order can be worked out by hand. The slots check query trimming, which fields of projects, tags
 * and clips match, the sort order of each result list, and tag grouping. They also check how the
 * index refolds only changed texts, recovers from a stopped update and keeps results already
 * handed out unchanged.
 */
#include "ui/l10n/LocalizedNames.h"
#include "ui/library/LumaroSearch.h"

#include <QTest>
#include <QTimeZone>

using namespace lumaro;

namespace {

// Fixed English locale handed to every search and index update here, so the expectations don't
// depend on the machine running the test.
const QLocale english("en_US");
// Fixed reference time in UTC; every project's updatedAt is an exact offset from it, which makes
// the ordering tests deterministic.
const QDateTime base(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC);

// Each call gets a new UUID, so two clips with equal index and text are still distinct entries;
// default times span 0 to 0.5 seconds.
ClipEntry clip(int index, const QString& text, double start = 0, double end = 0.5)
{
    ClipEntry c;
    c.id = QUuid::createUuid();
    c.index = index;
    c.text = text;
    c.startTime = start;
    c.endTime = end;
    return c;
}

// updatedAt is base plus 60 seconds per minute given, e.g. 5 gives 09:05 UTC; tags and clips are
// moved in rather than copied.
ClipProject project(const QString& name, int minutesAfterBase = 0, QStringList tags = {}, QList<ClipEntry> clips = {})
{
    ClipProject p;
    p.id = QUuid::createUuid();
    p.name = name;
    p.tags = std::move(tags);
    p.clips = std::move(clips);
    p.updatedAt = base.addSecs(60 * minutesAfterBase);
    return p;
}

// Keeps result order, so comparing against a list also checks the sort.
QStringList projectNames(const LumaroSearchResults& results)
{
    QStringList names;
    for (const auto& r : results.projects)
        names << r.project->name;
    return names;
}

// Reads each clip through the result's clip() accessor, in result order.
QStringList clipTexts(const LumaroSearchResults& results)
{
    QStringList texts;
    for (const auto& r : results.clips)
        texts << r.clip().text;
    return texts;
}

// The language can vary per call, but the locale passed along is always the English one above.
LumaroSearchResults search(
    const QString& query, const QList<ClipProject>& projects, LumaroLanguage language = LumaroLanguage::english)
{
    return LumaroLibrarySearch::results(query, projects, language, english);
}

} // namespace

class TestLibrarySearch : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Only an all-whitespace query equals the empty result; otherwise the query is trimmed, so "
    // river\n" becomes "river" and matches the project name, its tag and the clip text once each.
    void blankQueriesGiveTheEmptyResult()
    {
        const QList<ClipProject> projects { project("River", 0, { "river" }, { clip(1, "river bank") }) };
        QCOMPARE(search(QStringLiteral(" \n\t "), projects), LumaroSearchResults::empty());
        const auto results = search(QStringLiteral("  river\n"), projects);
        QCOMPARE(results.query, QStringLiteral("river"));
        QCOMPARE(results.projects.size(), 1);
        QCOMPARE(results.tags.size(), 1);
        QCOMPARE(results.clips.size(), 1);
        // No projects: nothing found, but the trimmed query is reported.
        const auto none = search(QStringLiteral(" x "), {});
        QCOMPARE(none.query, QStringLiteral("x"));
        QVERIFY(none.projects.isEmpty() && none.tags.isEmpty() && none.clips.isEmpty());
    }

    // Covers matching on the name with accents folded ("cafe" finds "Café Talk"), on the media
    // file name without case ("mp3" finds "lesson.MP3"), on the caption file name, on the status
    // names and on tags.
    void projectFields()
    {
        ClipProject cafe = project("Café Talk", 3);
        ClipProject done = project("Done", 2);
        done.processStatus = ProcessStatus::completed;
        ClipProject files = project("Files", 1);
        files.mediaFileName = "lesson.MP3";
        files.captionFileName = "lesson.srt";
        ClipProject tagged = project("Tagged", 0, { "  spaced tag  " });
        const QList<ClipProject> projects { cafe, done, files, tagged };

        QCOMPARE(projectNames(search("cafe", projects)), QStringList { "Café Talk" });
        QCOMPARE(projectNames(search("mp3", projects)), QStringList { "Files" });
        QCOMPARE(projectNames(search("lesson.srt", projects)), QStringList { "Files" });
        // The English status name matches in every language, the localized one in its own. (Chinese:
        // the Japanese "not ready" holds the Japanese "completed" as a part.)
        const QString chineseCompleted
            = localizedDisplayName(ProcessStatus::completed, LumaroLanguage::chineseSimplified);
        // Guards the test itself: if both names were equal, the three queries below could not tell
        // the English match from the localized one.
        QVERIFY(chineseCompleted != "Completed");
        QCOMPARE(
            projectNames(search("Completed", projects, LumaroLanguage::chineseSimplified)), QStringList { "Done" });
        QCOMPARE(projectNames(search(chineseCompleted, projects, LumaroLanguage::chineseSimplified)),
            QStringList { "Done" });
        // The Chinese name is not matched when the search runs in English.
        QCOMPARE(projectNames(search(chineseCompleted, projects, LumaroLanguage::english)), QStringList {});
        // Stored tags are matched untrimmed: the blanks inside are part of the field.
        QCOMPARE(projectNames(search("spaced tag", projects)), QStringList { "Tagged" });
        // Every project whose status was left unset matches "Not Ready"; only Done, set to
        // completed, is left out.
        QCOMPARE(projectNames(search("Not Ready", projects)), (QStringList { "Café Talk", "Files", "Tagged" }));
    }

    void projectOrder()
    {
        // Later update first; equal updates by name in file-list order; equal names keep store order.
        ClipProject a = project("Lesson 10", 5);
        ClipProject b = project("Lesson 2", 5);
        ClipProject c = project("Lesson 9", 9);
        ClipProject d1 = project("Same", 1);
        ClipProject d2 = project("Same", 1);
        d1.tags = { "first" };
        d2.tags = { "second" };
        // "e" is in every name, so the whole list comes back: minute 9 first, then the two
        // minute-5 lessons with "Lesson 2" before "Lesson 10" by number, then the two "Same".
        const auto results = search("e", { a, b, c, d1, d2 });
        QCOMPARE(projectNames(results), (QStringList { "Lesson 9", "Lesson 2", "Lesson 10", "Same", "Same" }));
        // The first "Same" in the input stays first, shown by its tag.
        QCOMPARE(results.projects[3].project->tags, QStringList { "first" });
    }

    void tagGroups()
    {
        // Tags group after trimming and case folding, so " Travel", "travel" and "TRAVEL " are one
        // group.
        ClipProject one = project("One", 0, { " Travel", "travel" });
        ClipProject two = project("Two", 0, { "travel" });
        ClipProject three = project("Three", 0, { "TRAVEL ", "  ", "" });
        ClipProject four = project("Four", 0, { "Lesson 10", "Lesson 2" });
        const auto results = search("travel", { one, two, three, four });
        QCOMPARE(results.tags.size(), 1);
        // The shown name is "Travel", the trimmed form from the first project in store order.
        QCOMPARE(results.tags[0].name, QStringLiteral("Travel"));
        // Counts projects, not tags: One carries two spellings but is counted once, giving 3.
        QCOMPARE(results.tags[0].projectCount, 3);
        QCOMPARE(results.tags[0].projectIDs, (QList<QUuid> { one.id, two.id, three.id }));
        // The group id is the folded key, not the shown name.
        QCOMPARE(results.tags[0].id(), QStringLiteral("travel"));

        const auto lessons = search("lesson", { one, two, three, four });
        QCOMPARE(lessons.tags.size(), 2);
        // Tag groups sort by number inside the text as well.
        QCOMPARE(lessons.tags[0].name, QStringLiteral("Lesson 2"));
        QCOMPARE(lessons.tags[1].name, QStringLiteral("Lesson 10"));
        // Blank tags never form a group.
        QVERIFY(search(" ", { three }).tags.isEmpty());
    }

    void clipFields_data()
    {
        // Each row is a query and the clip texts expected, in result order, from the fixture built
        // in clipFields.
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("text") << "bank" << QStringList { "river bank" };
        QTest::newRow("translation") << "rive gauche" << QStringList { "river bank" };
        QTest::newRow("note") << "remember" << QStringList { "hello" };
        QTest::newRow("status English only") << "Learned" << QStringList { "hello" };
        // Matches the clip label, so indexes 1, 10 and 12 all contain "Clip 1" while index 2 does
        // not.
        QTest::newRow("clip number") << "Clip 1" << QStringList { "river bank", "ten", "twelve" };
        QTest::newRow("index alone") << "12" << QStringList { "twelve" };
        // 65.5 seconds is written as minutes, seconds and hundredths: 01:05.50.
        QTest::newRow("start time") << "01:05.50" << QStringList { "ten" };
        QTest::newRow("end time") << "01:11.00" << QStringList { "twelve" };
        // The range form joins start and end of hello (2 to 3.25 s) with " - ".
        QTest::newRow("time range") << "00:02.00 - 00:03.25" << QStringList { "hello" };
        // A match on the project name lists all of its clips, in index order.
        QTest::newRow("project name lists every clip")
            << "Deep Lake" << QStringList { "river bank", "hello", "ten", "twelve" };
    }
    void clipFields()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, expected);
        // Times are chosen so each formatted time belongs to exactly one clip.
        ClipEntry river = clip(1, "river bank", 0, 1);
        river.translation = "rive gauche";
        ClipEntry hello = clip(2, "hello", 2, 3.25);
        hello.note = "Remember the tone";
        hello.status = ClipStatus::learned;
        ClipEntry ten = clip(10, "ten", 65.5, 66);
        ClipEntry twelve = clip(12, "twelve", 70, 71);
        const QList<ClipProject> projects { project("Deep Lake", 0, {}, { river, hello, ten, twelve }) };
        QCOMPARE(clipTexts(search(query, projects)), expected);
    }

    void clipOrder()
    {
        // Equal update and equal name: clips interleave by index, equal indexes keep store order.
        ClipProject first = project("Same", 0, {}, { clip(1, "a1"), clip(3, "a3") });
        ClipProject second = project("Same", 0, {}, { clip(1, "b1"), clip(2, "b2") });
        ClipProject newer = project("Zeta", 5, {}, { clip(2, "z2"), clip(1, "z1") });
        ClipProject older = project("Alpha", 0, {}, { clip(1, "x1") });
        const auto results = search("1", { first, second, newer, older });
        // Query "1" matches label or text of the index-1 clips only, giving z1, x1, a1, b1.
        QCOMPARE(clipTexts(results), (QStringList { "z1", "x1", "a1", "b1" }));
        const auto all = search("Same", { first, second });
        // Index 1 from both "Same" projects in store order, then b2, then a3.
        QCOMPARE(clipTexts(all), (QStringList { "a1", "b1", "b2", "a3" }));
        QCOMPARE(all.clips[0].id().size(), 73);
    }

    void indexFollowsTheStoreList()
    {
        QList<ClipProject> projects { project("Alpha", 0, {}, { clip(1, "first line") }) };
        LumaroSearchIndex index;
        // The index is filled from the list by update and answers by results.
        index.update(projects, LumaroLanguage::english, english);
        const LumaroSearchResults before = index.results("line");
        QCOMPARE(clipTexts(before), QStringList { "first line" });

        // A change of the list (as the store makes one) is seen by the next update, also for
        // the clips of a project whose record was otherwise left alone.
        projects[0].clips[0].text = "changed";
        index.update(projects, LumaroLanguage::english, english);
        QCOMPARE(clipTexts(index.results("line")), QStringList {});
        QCOMPARE(clipTexts(index.results("changed")), QStringList { "changed" });
        // Results already handed out keep the project as it was when they were made.
        QCOMPARE(clipTexts(before), QStringList { "first line" });
        projects[0].name = "Renamed";
        index.update(projects, LumaroLanguage::english, english);
        // The new name matches, and a name match lists the project's clips.
        QCOMPARE(clipTexts(index.results("renamed")), QStringList { "changed" });
        projects.append(project("Beta", 1, {}, { clip(1, "second line") }));
        index.update(projects, LumaroLanguage::english, english);
        QCOMPARE(clipTexts(index.results("line")), QStringList { "second line" });
        // The language re-folds the localized status names.
        projects[0].processStatus = ProcessStatus::completed;
        // Same list, new language: the localized status names must be folded again.
        index.update(projects, LumaroLanguage::chineseSimplified, english);
        const QString chinese = localizedDisplayName(ProcessStatus::completed, LumaroLanguage::chineseSimplified);
        QCOMPARE(projectNames(index.results(chinese)), QStringList { "Renamed" });
    }

    // Behind a results page the store's list changes at every counted pass: only a text that
    // changed is folded again, and the results are those of an index made anew.
    void onlyChangedTextsAreFoldedAgain_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("folds");
        QTest::newRow("a pass counted") << "pass" << false;
        QTest::newRow("a clip marked as it was") << "same mark" << false;
        QTest::newRow("a clip marked anew") << "mark" << true;
        QTest::newRow("a clip's text") << "text" << true;
        QTest::newRow("a clip's time") << "time" << true;
        QTest::newRow("a project renamed") << "name" << true;
        QTest::newRow("a tag added") << "tag" << true;
        QTest::newRow("a project added") << "project" << true;
    }
    void onlyChangedTextsAreFoldedAgain()
    {
        QFETCH(QString, change);
        QFETCH(bool, folds);
        QList<ClipEntry> clips;
        // Enough clips that a change to one of them falls inside a bigger list.
        for (int i = 1; i <= 1200; ++i) // more than one shared block
            clips << clip(i, QStringLiteral("line %1").arg(i), i, i + 0.5);
        QList<ClipProject> projects { project("Alpha", 0, { "news" }, clips),
            project("Beta", 1, { "news" }, { clip(1, "other line") }) };
        LumaroSearchIndex index;
        index.update(projects, LumaroLanguage::english, english);
        // Warm-up queries; "extra", "difficult", "words" and "00:09" only match after some of the
        // changes below.
        const QStringList queries { "line", "alpha", "news", "extra", "difficult", "words", "00:09" };
        for (const QString& query : queries)
            (void)index.results(query);
        // Baseline count of folded texts, compared after the second update.
        const qsizetype folded = index.foldedTexts();

        // As the store makes it: the project's time is the pass's, so it comes first now.
        ClipProject& alpha = projects[0];
        // One hour later puts Alpha ahead of Beta (minute 1), so order changes even in rows that
        // fold nothing.
        alpha.updatedAt = base.addSecs(3600);
        // The clip at position 700, index 701, takes every clip-level change.
        ClipEntry& studied = alpha.clips[700];
        studied.lastStudiedAt = alpha.updatedAt;
        if (change == "pass")
            studied.loopCount += 1;
        else if (change == "same mark")
            studied.status = ClipStatus::new_;
        else if (change == "mark")
            studied.status = ClipStatus::difficult;
        else if (change == "text")
            studied.text = "other words";
        else if (change == "time")
            studied.startTime = 9;
        else if (change == "name")
            alpha.name = "Alpha two";
        else if (change == "tag")
            alpha.tags << "extra";
        else
            projects << project("Gamma", 2, {}, { clip(1, "a new line") });
        // The index must fold again exactly in the rows marked so, and must then agree with a
        // fresh search for every query.
        index.update(projects, LumaroLanguage::english, english);
        QCOMPARE(index.foldedTexts() > folded, folds);
        for (const QString& query : queries)
            QCOMPARE(index.results(query), search(query, projects));
    }

    void aStoppedFoldIsFoldedAgainInFull()
    {
        // The window's end stops a fold under way; the list it was folding, handed over again,
        // must not count as folded.
        QList<ClipProject> projects { project("Alpha", 0, {}, { clip(1, "first line") }) };
        LumaroSearchIndex index;
        index.update(projects, LumaroLanguage::english, english);
        projects[0].clips[0].text = "changed line";
        std::stop_source stop;
        // The stop is requested before the update starts, so the update is stopped from the
        // outset.
        stop.request_stop();
        index.update(projects, LumaroLanguage::english, english, stop.get_token());
        // After the stopped update, no clip matches "line", neither the old text nor the new one.
        QCOMPARE(clipTexts(index.results("line")), QStringList {});
        index.update(projects, LumaroLanguage::english, english);
        // The same list given again with no stop is folded in full and found.
        QCOMPARE(clipTexts(index.results("line")), QStringList { "changed line" });
    }

    void fieldsNeverJoin()
    {
        // A query that would span the end of one field and the start of the next finds nothing.
        ClipEntry c = clip(1, "abc");
        c.translation = "def";
        // "cd" would span the text and the translation, "pab" the project name and the text;
        // neither matches.
        QVERIFY(search("cd", { project("P", 0, {}, { c }) }).clips.isEmpty());
        QVERIFY(search("pab", { project("P", 0, {}, { c }) }).clips.isEmpty());
        // A control character inside a single field is matched like any other character.
        ClipEntry control = clip(1, QStringLiteral("x\x1Fy"));
        QCOMPARE(search(QStringLiteral("x\x1Fy"), { project("P", 0, {}, { control }) }).clips.size(), 1);
    }

    void scopeTitles()
    {
        QCOMPARE(title(LumaroSearchScope::clips, LumaroLanguage::english), QStringLiteral("Clips"));
        QVERIFY(title(LumaroSearchScope::tags, LumaroLanguage::japanese) != QStringLiteral("Tags"));
        // Raw names match case-sensitively: "projects" parses, "Projects" gives an empty result.
        QCOMPARE(fromRaw<LumaroSearchScope>(u"projects"), LumaroSearchScope::projects);
        QVERIFY(!fromRaw<LumaroSearchScope>(u"Projects"));
    }
};

// Runs each private slot as a test; the moc include is needed because the Q_OBJECT class is
// declared in this .cpp.
QTEST_MAIN(TestLibrarySearch)
#include "tst_library_search.moc"
