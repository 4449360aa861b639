/*
 * Unit tests for the MainNavigation page state and the free helpers beside it: the playback return
 * card, the playback sync signature and fields, and the marquee offset. Each test builds a fresh
 * navigator through make(), whose existence check reads the fixture's `existing` set at call time,
 * so removing a project from the set mid-test changes what the navigator derives. Tests set public
 * fields and call open, presentSearch, showLibrary, escape and the back handlers. They then read
 * detailPage and backItem, which follow from that state. The boolean results checked here tell
 * whether a call changed anything.
 */
#include "ui/main/MainNavigation.h"

#include "model/ClipProject.h"
#include "support/Uuid.h"

#include <QSet>
#include <QTest>

using namespace lumaro;

namespace {
// Random ids made once per process; make() puts both in `existing`, and a test opens an id outside
// the set to simulate an unknown project.
const QUuid projectA = QUuid::createUuid();
const QUuid projectB = QUuid::createUuid();
} // namespace

class TestMainNavigation : public QObject {
    Q_OBJECT

    QSet<QUuid> existing;
    // Refills `existing` on each call so a project removed by one test is present again in the
    // next; the lambda reads the set through `this`, so the navigator sees later edits.
    MainNavigation make()
    {
        existing = { projectA, projectB };
        return MainNavigation([this](const QUuid& id) { return existing.contains(id); });
    }

private Q_SLOTS:
    void showLibraryGuards()
    {
        auto nav = make();
        // A fresh navigator already sits on the library root with no filter or tag, so both calls
        // report no change.
        QVERIFY(!nav.showLibrary());
        QVERIFY(!nav.showLibraryRoot());
        nav.selectedLibraryFilter = LibraryFilter::ready;
        nav.selectedLibraryTag = QStringLiteral("news");
        // With a filter and tag set, showLibrary reports a change but keeps them; only
        // showLibraryRoot resets the filter to all and drops the tag.
        QVERIFY(nav.showLibrary());
        QCOMPARE(nav.selectedLibraryFilter, LibraryFilter::ready);
        QCOMPARE(nav.selectedLibraryTag, std::optional<QString>("news"));
        QVERIFY(nav.showLibraryRoot());
        QCOMPARE(nav.selectedLibraryFilter, LibraryFilter::all);
        QVERIFY(!nav.selectedLibraryTag);
    }

    void openUnknownProjectDoesNothing()
    {
        auto nav = make();
        nav.isSearchPresented = true;
        // The id is not in `existing`, so open refuses and the search page stays presented.
        QVERIFY(!nav.open(QUuid::createUuid(), std::nullopt, ReturnDestination::search));
        QVERIFY(nav.isSearchPresented);
        QCOMPARE(nav.detailPage(), DetailPage::search);
    }

    void searchOverStudyScreenKeepsTheProject()
    {
        auto nav = make();
        QVERIFY(nav.open(projectA, std::nullopt, ReturnDestination::library));
        QCOMPARE(nav.detailPage(), DetailPage::project);
        QCOMPARE(nav.backItem(), BackItem::studyScreen);
        QVERIFY(nav.presentSearch());
        QCOMPARE(nav.detailPage(), DetailPage::search);
        // The search page covers the study screen and hides its back item, but the project stays
        // active underneath.
        QCOMPARE(nav.backItem(), BackItem::none);
        QVERIFY(nav.hasActiveProject());
        // Opening the selected project again closes the search page.
        QVERIFY(nav.open(projectA, std::nullopt, ReturnDestination::search));
        QCOMPARE(nav.detailPage(), DetailPage::project);
        QCOMPARE(nav.selectedProjectIDString, uuidText(projectA));
        // Back leads to the results, with the query kept.
        nav.librarySearchText = QStringLiteral("train");
        nav.selectedSearchScope = LumaroSearchScope::clips;
        QVERIFY(nav.studyScreenBack());
        QCOMPARE(nav.detailPage(), DetailPage::search);
        QCOMPARE(nav.librarySearchText, QStringLiteral("train"));
        QCOMPARE(nav.selectedSearchScope, LumaroSearchScope::clips);
    }

    void tagPageBack_data()
    {
        QTest::addColumn<bool>("fromSearch");
        QTest::addColumn<bool>("changedInSidebar");
        QTest::addColumn<int>("page");
        QTest::newRow("from search returns to the results") << true << false << int(DetailPage::search);
        QTest::newRow("from the sidebar returns to the library") << false << false << int(DetailPage::library);
        // Reached from search, the tag page returns to the results; once the sidebar has picked
        // another tag, back leads to the library instead.
        QTest::newRow("tag changed in the sidebar") << true << true << int(DetailPage::library);
    }
    void tagPageBack()
    {
        QFETCH(bool, fromSearch);
        QFETCH(bool, changedInSidebar);
        QFETCH(int, page);
        auto nav = make();
        if (fromSearch) {
            nav.presentSearch();
            nav.openSearchTag(QStringLiteral("news"));
        } else {
            nav.showLibrary();
            nav.selectedLibraryTag = QStringLiteral("news");
        }
        if (changedInSidebar) {
            nav.showLibrary();
            nav.selectedLibraryTag = QStringLiteral("sport");
        }
        QCOMPARE(nav.backItem(), BackItem::tagPage);
        QVERIFY(nav.goBackFromTagPage());
        QCOMPARE(int(nav.detailPage()), page);
        QVERIFY(!nav.selectedLibraryTag);
        QVERIFY(!nav.searchResultTag);
        QCOMPARE(nav.selectedLibraryFilter, LibraryFilter::all);
    }

    void deletedProjectFallsBackToTheLibrary()
    {
        auto nav = make();
        nav.open(projectB, std::nullopt, ReturnDestination::library);
        nav.selectedLibraryTag = QStringLiteral("news");
        // No navigation call follows the removal: detailPage falls back to the library on its own,
        // while the stale id string stays stored and the back item reflects the tag.
        existing.remove(projectB);
        QCOMPARE(nav.detailPage(), DetailPage::library);
        QCOMPARE(nav.backItem(), BackItem::tagPage);
        QCOMPARE(nav.selectedProjectIDString, uuidText(projectB));
    }

    void escapeReachesTheLibraryFromEveryPage()
    {
        auto nav = make();
        // Escape climbs one level per call: usage to library, project to search to library, and
        // returns false once the library root is reached.
        nav.presentUsage();
        QVERIFY(nav.escape());
        QCOMPARE(nav.detailPage(), DetailPage::library);
        nav.presentSearch();
        nav.open(projectA, std::nullopt, ReturnDestination::search);
        QVERIFY(nav.escape());
        QCOMPARE(nav.detailPage(), DetailPage::search);
        QVERIFY(nav.escape());
        QCOMPARE(nav.detailPage(), DetailPage::library);
        QVERIFY(!nav.escape());
    }

    void clipRequestsAreClearedOnTheWayBack()
    {
        auto nav = make();
        const ProjectClipSelectionRequest request(projectA, QUuid::createUuid());
        // The request is kept only until studyScreenBack, and an open without a request leaves
        // none behind.
        nav.open(projectA, request, ReturnDestination::search);
        QCOMPARE(nav.pendingClipSelectionRequest, std::optional(request));
        nav.studyScreenBack();
        QVERIFY(!nav.pendingClipSelectionRequest);
        nav.open(projectA, std::nullopt, ReturnDestination::library);
        QVERIFY(!nav.pendingClipSelectionRequest);
    }

    void returnCard()
    {
        auto nav = make();
        // The card shows for any project that is not the one on screen; search presented over
        // projectA makes it show again for projectA.
        QVERIFY(nav.shouldShowPlaybackReturnCard(projectA));
        nav.open(projectA, std::nullopt, ReturnDestination::library);
        QVERIFY(!nav.shouldShowPlaybackReturnCard(projectA));
        QVERIFY(nav.shouldShowPlaybackReturnCard(projectB));
        nav.presentSearch();
        QVERIFY(nav.shouldShowPlaybackReturnCard(projectA));

        // A clip whose text is only whitespace falls back to the clip label; otherwise the text is
        // trimmed of spaces and line breaks.
        GlobalPlaybackContext clip { projectA, QUuid::createUuid(), QStringLiteral("   "), false };
        QCOMPARE(playbackReturnSubtitle(clip, "Full", "Clip"), QStringLiteral("Clip"));
        clip.clipText = QStringLiteral("  Hello there \n");
        QCOMPARE(playbackReturnSubtitle(clip, "Full", "Clip"), QStringLiteral("Hello there"));
        const auto first = playbackReturnTarget(clip, true);
        // Each target carries a new request id even for the same clip, and the true flag makes the
        // destination search; a whole-media context gets no request.
        const auto second = playbackReturnTarget(clip, true);
        QCOMPARE(first.destination, ReturnDestination::search);
        QVERIFY(first.request && second.request);
        QVERIFY(first.request->id != second.request->id);
        const GlobalPlaybackContext full { projectA, std::nullopt, QString(), true };
        QCOMPARE(playbackReturnSubtitle(full, "Full", "Clip"), QStringLiteral("Full"));
        QVERIFY(!playbackReturnTarget(full, false).request);
    }

    void syncSignature()
    {
        ClipProject project;
        project.id = projectA;
        project.mediaFilePath = QStringLiteral("media/a.wav");
        project.settings.playbackRate = 1;
        ClipEntry clip;
        clip.id = projectB;
        clip.startTime = 0.5;
        clip.endTime = 2;
        project.clips = { clip };
        // Expected layout: project id, media path, rate with one decimal, the two loop flags as
        // true or false, then each clip as id:start:end, so 1 becomes 1.0 and 2 becomes 2.0.
        const QString signature = playbackSyncSignature(projectA, project);
        QCOMPARE(signature,
            uuidText(projectA) + "|media/a.wav|1.0|" + (project.settings.autoRepeatEnabled ? "true" : "false") + "|"
                + (project.settings.loopDifficultOnly ? "true" : "false") + "|" + uuidText(projectB) + ":0.5:2.0");
        project.clips[0].endTime = 2.25;
        QVERIFY(playbackSyncSignature(projectA, project) != signature);
        // Without a project only the id remains, and with neither the signature is empty.
        QCOMPARE(playbackSyncSignature(projectA, std::nullopt), uuidText(projectA));
        QCOMPARE(playbackSyncSignature(std::nullopt, std::nullopt), QString());
    }

    void syncFieldsTellWhenTheSignatureMayChange_data()
    {
        QTest::addColumn<int>("change");
        QTest::addColumn<bool>("same");
        // Loop count and text are not part of the fields, so case 0 alone must compare the same.
        QTest::newRow("a pass counted") << 0 << true;
        QTest::newRow("clip end") << 1 << false;
        QTest::newRow("clip start") << 2 << false;
        QTest::newRow("clip removed") << 3 << false;
        QTest::newRow("media replaced") << 4 << false;
        QTest::newRow("rate") << 5 << false;
        QTest::newRow("difficult only") << 6 << false;
        QTest::newRow("zero's sign") << 7 << false;
        QTest::newRow("another session") << 8 << false;
        QTest::newRow("project gone") << 9 << false;
    }
    void syncFieldsTellWhenTheSignatureMayChange()
    {
        QFETCH(int, change);
        QFETCH(bool, same);
        ClipProject project;
        project.id = projectA;
        project.mediaFilePath = QStringLiteral("media/a.wav");
        for (int i = 0; i < 3; ++i) {
            ClipEntry clip;
            clip.id = QUuid::createUuid();
            clip.startTime = i;
            clip.endTime = i + 0.75;
            project.clips.append(clip);
        }
        const PlaybackSyncFields kept(projectA, project);
        QVERIFY(kept.sameAs(projectA, project));
        // Default fields never compare the same, not even against no session and no project.
        QVERIFY(!PlaybackSyncFields().sameAs(std::nullopt, std::nullopt));
        std::optional<QUuid> session = projectA;
        std::optional<ClipProject> now = project;
        switch (change) {
        case 0: now->clips[1].loopCount += 1; now->clips[1].text = QStringLiteral("changed"); break;
        // A change of 1e-9 seconds must still count, so the end times are compared exactly.
        case 1: now->clips[1].endTime += 1e-9; break;
        case 2: now->clips[2].startTime = 1.5; break;
        case 3: now->clips.removeLast(); break;
        case 4: now->mediaFilePath = QStringLiteral("media/b.wav"); break;
        case 5: now->settings.playbackRate = 0.75; break;
        case 6: now->settings.loopDifficultOnly = !now->settings.loopDifficultOnly; break;
        // Clip 0 starts at 0, so only the sign of zero changes here, yet the fields must report
        // it.
        case 7: now->clips[0].startTime = -0.0; break;
        case 8: session = projectB; break;
        case 9: now.reset(); break;
        }
        QCOMPARE(kept.sameAs(session, now), same);
        // Whenever the fields say "same", the text is the same (the other way round they may be
        // stricter: the text writes -0 as 0).
        if (same)
            QCOMPARE(playbackSyncSignature(session, now), playbackSyncSignature(projectA, project));
    }

    void marquee_data()
    {
        QTest::addColumn<double>("elapsed");
        QTest::addColumn<double>("expected");
        // 100 wide + 28 spacing at 24 pt/s after 1.2 s: cycle 128, period 1.2 + 5.333.
        QTest::newRow("resting") << 1.0 << 0.0;
        // At 2.2 s the text has moved for 1.0 s past the 1.2 s rest: 1.0 × 24 = 24 pt to the left.
        QTest::newRow("moving") << 2.2 << -24.0;
        // Just before 1.2 + 128/24 s the offset reaches one full cycle, -128, where the repeated
        // copy stands where the first began; half a second later the next rest shows 0.
        QTest::newRow("repeated copy in place") << 1.2 + 128.0 / 24.0 - 1e-9 << -128.0;
        QTest::newRow("next cycle rests") << 1.2 + 128.0 / 24.0 + 0.5 << 0.0;
    }
    void marquee()
    {
        QFETCH(double, elapsed);
        QFETCH(double, expected);
        QVERIFY(qAbs(scrollingTextOffset(elapsed, 100, 28, 24, 1.2) - expected) < 1e-6);
        // A text half a point wider than its space does not scroll, one and a half points wider
        // does, and a true third argument stops scrolling either way.
        QVERIFY(!scrollingTextScrolls(150.5, 150, false));
        QVERIFY(scrollingTextScrolls(151.5, 150, false));
        QVERIFY(!scrollingTextScrolls(151.5, 150, true));
    }
};

QTEST_GUILESS_MAIN(TestMainNavigation)
#include "tst_main_navigation.moc"
