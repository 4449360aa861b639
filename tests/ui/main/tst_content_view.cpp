// The main window's root view on a real store in a temporary root, real libmpv (null outputs)
// and generated media.
#include "ai/AIHttpSession.h"
#include "ai/AIProviderSettingsStore.h"
#include "ai/LocalEncryptedCredentialStore.h"
#include "media/MpvMediaPlayer.h"
#include "playback/CommandCenter.h"
#include "playback/CommandNames.h"
#include "playback/CommandUserInfo.h"
#include "playback/PlaybackLoopController.h"
#include "playback/ProjectPlaybackSession.h"
#include "store/ProjectStore.h"
#include "support/AwaitTask.h"
#include "support/DefaultsKey.h"
#include "support/FakeFilePicker.h"
#include "support/FakeMediaPlayer.h"
#include "support/KeyValueStore.h"
#include "support/LoopbackHttpServer.h"
#include "support/StillContentView.h"
#include "support/TempStorageRoot.h"
#include "support/Uuid.h"
#include "support/WavGenerator.h"
#include "support/JoinedEmoji.h"
#include "ui/AccessibilityAudit.h"
#include "ui/kit/Buttons.h"
#include "ui/kit/ContextMenu.h"
#include "ui/kit/SegmentedSwitcher.h"
#include "ui/kit/SidebarRow.h"
#include "ui/kit/TagChip.h"
#include "ui/l10n/LumaroLocalization.h"
#include "ui/library/EditProjectSheet.h"
#include "ui/library/LibraryContentPane.h"
#include "ui/library/LibrarySidebar.h"
#include "ui/library/LibraryToolbarSearchField.h"
#include "ui/library/ProjectSheetParts.h"
#include "ui/library/ProjectShelf.h"
#include "ui/library/SearchResultRows.h"
#include "ui/library/SearchResultsPage.h"
#include "ui/main/ContentView.h"
#include "ui/kit/LumaroStyle.h"
#include "ui/kit/Scrim.h"
#include "ui/main/PlaybackReturnCard.h"
#include "ui/main/UsageView.h"
#include "ui/study/ClipEditorSheet.h"
#include "ui/study/ClipListPanel.h"
#include "ui/study/CompactPlaybackControls.h"
#include "ui/study/LearningInsightViews.h"
#include "ui/study/PlaybackTimelineSlider.h"
#include "ui/study/ProjectDetailsView.h"
#include "ui/study/SpeedControl.h"
#include "ui/study/StudyPlaybackPanel.h"
#include "ui/study/StudyTestKit.h"
#include <QLabel>

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDebug>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QNetworkAccessManager>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <clocale>
#include <functional>

using namespace lumaro;
using namespace lumaro::test;

namespace {

QString writeSrt(const QString& folder)
{
    return TempStorageRoot::writeFile(folder + QStringLiteral("/lines.srt"),
        "1\n00:00:01,000 --> 00:00:02,000\nGood evening.\n\n2\n00:00:03,000 --> 00:00:04,000\nSee you soon.\n");
}

// The names of what reports the focus to a screen reader, in the window's accessible tree.
QStringList focusedNames(QAccessibleInterface* iface)
{
    QStringList names;
    if (!iface || !iface->isValid() || iface->state().invisible)
        return names;
    if (iface->state().focused)
        names << iface->text(QAccessible::Name);
    for (int i = 0; i < iface->childCount(); ++i)
        names << focusedNames(iface->child(i));
    return names;
}

// The popup menu shown now, among the top-level widgets (none: null).
QMenu* shownMenu()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* menu = qobject_cast<QMenu*>(w); menu && menu->isVisible())
            return menu;
    return nullptr;
}

// `r` as four numbers, for messages.
QString text(const QRect& r)
{
    return QStringLiteral("(%1,%2 %3x%4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

} // namespace

class TestContentView : public QObject {
    Q_OBJECT

    std::unique_ptr<TempStorageRoot> m_home;
    std::unique_ptr<MemoryKeyValueStore> m_defaults;
    std::unique_ptr<MpvMediaPlayerFactory> m_players;
    std::unique_ptr<ProjectStore> m_store;
    std::unique_ptr<ContentView> m_view;
    QList<CommandNotification> m_posted;

    void makeView(std::optional<QUuid> initial = std::nullopt, DelayScheduler* scheduler = nullptr)
    {
        ContentView::Services services;
        services.store = m_store.get();
        services.defaults = m_defaults.get();
        services.players = m_players.get();
        services.scheduler = scheduler;
        m_view = std::make_unique<ContentView>(services, initial);
        m_view->setReduceMotion(true);
        m_view->resize(1128, 752);
        m_view->show();
    }

    // A project with a WAV and two caption lines (or `lines` short ones), processed into clips.
    QUuid projectWithClips(const QString& name, int lines = 0)
    {
        const QUuid id = m_store->createProject(name);
        m_store->importMedia(writeToneWav(m_home->scratch(), name + QStringLiteral(".wav"), 5.0), id);
        m_store->waitForImports();
        m_store->importCaption(lines > 0 ? writeLines(lines) : writeSrt(m_home->scratch()), id);
        // Generous: a busy machine or the sanitizers slow the caption run down many times.
        const qsizetype expected = lines > 0 ? lines : 2;
        if (!QTest::qWaitFor(
                [&] { return m_store->project(id)->clips.size() == expected; }, test::mustHappenWithin(30000)))
            return {};
        return id;
    }
    // `count` captions "Line 1"…, a tenth of a second apart, within the five seconds of media.
    QString writeLines(int count)
    {
        QString srt;
        for (int i = 0; i < count; ++i) {
            const auto time = [](int ms) {
                return QStringLiteral("00:00:%1,%2")
                    .arg(ms / 1000, 2, 10, QLatin1Char('0'))
                    .arg(ms % 1000, 3, 10, QLatin1Char('0'));
            };
            srt += QStringLiteral("%1\n%2 --> %3\nLine %1\n\n").arg(i + 1).arg(time(i * 100)).arg(time(i * 100 + 90));
        }
        return TempStorageRoot::writeFile(m_home->scratch() + QStringLiteral("/many.srt"), srt.toUtf8());
    }
    ProjectCard* cardOf(const QUuid& id) const
    {
        auto* pane = qobject_cast<LibraryContentPane*>(m_view->currentPage());
        for (ProjectCard* card : pane ? pane->shelf()->cards() : QList<ProjectCard*>())
            if (card->project().id == id)
                return card;
        return nullptr;
    }

    // The window, active, on the study screen of project `id` (null when that fails).
    ProjectDetailsView* openStudyScreen(const QUuid& id)
    {
        if (id.isNull())
            return nullptr;
        makeView();
        if (!QTest::qWaitForWindowActive(m_view.get()))
            return nullptr;
        m_view->open(id, std::nullopt, ReturnDestination::library);
        return qobject_cast<ProjectDetailsView*>(m_view->currentPage());
    }
    // The shown search page's list of `kind`, when it has rows.
    SearchResultList* resultList(SearchResultList::Kind kind) const
    {
        if (!m_view->currentPage())
            return nullptr;
        for (auto* list : m_view->currentPage()->findChildren<SearchResultList*>())
            if (list->kind() == kind && list->rowCount() > 0 && list->isVisible())
                return list;
        return nullptr;
    }
    // Chooses Delete in a card's open menu and confirms it, as the learner does; `target` is gone.
    void deleteThroughMenu(QMenu* menu, const QUuid& target)
    {
        LumaroContextMenuItemView* remove = nullptr;
        for (auto* row : menu->findChildren<LumaroContextMenuItemView*>())
            remove = row->title() == QStringLiteral("Delete") ? row : remove;
        QVERIFY(remove);
        QTest::mouseClick(remove, Qt::LeftButton, {}, remove->rect().center());
        auto* pane = qobject_cast<LibraryContentPane*>(m_view->currentPage());
        QVERIFY(pane);
        QTRY_VERIFY(pane->projectPendingDeletion());
        QCOMPARE(pane->projectPendingDeletion()->id, target);
        pane->confirmDeletion();
        QVERIFY(!m_store->project(target));
    }
    QList<ActiveProjectReport> reports() const
    {
        QList<ActiveProjectReport> list;
        for (const auto& n : m_posted) {
            if (n.name == CommandName::lumaroActiveProjectChanged)
                list << ActiveProjectReport::fromUserInfo(n.userInfo);
        }
        return list;
    }

private Q_SLOTS:
    void initTestCase()
    {
        std::setlocale(LC_NUMERIC, "C");
        for (const QString& name : CommandName::all())
            CommandCenter::defaultCenter().addObserver(
                name, this, [this](const CommandNotification& n) { m_posted << n; });
    }

    // The slide shows a picture of the study screen taken as it arrives: the screen is complete
    // in it (its status row is filled on the next turn of the event loop), so nothing pops in when
    // the live screen takes over at the motion's end.
    void slidingStudyScreenIsCompleteFromTheStart()
    {
        const QUuid id = projectWithClips(QStringLiteral("Slide"));
        QVERIFY(!id.isNull());
        makeView();
        m_view->setReduceMotion(false);
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
        m_view->open(id, std::nullopt, ReturnDestination::library);
        QWidget* page = m_view->currentPage();
        QVERIFY(page);
        // The picture is taken once the page has had its turns of the event loop.
        QPointer<QWidget> ghost = m_view->findChild<QWidget*>(QStringLiteral("pageGhost"));
        QVERIFY(ghost);
        QVERIFY(!ghost->property("holdsNewPage").toBool());
        QTRY_VERIFY(ghost && ghost->property("holdsNewPage").toBool());
        const QString position = QStringLiteral("Clip 1 of 2");
        bool shown = false;
        for (const TagChip* chip : page->findChildren<TagChip*>())
            shown = shown || (chip->title() == position && chip->isVisibleTo(page) && !chip->geometry().isEmpty());
        QVERIFY2(shown, qPrintable(position));
    }

    // The learner opens a project with the slide on, from each way in, whatever its clip's
    // analysis is doing; then goes Home, to Usage and back in. The new page runs what it queued for
    // itself (the analysis panel filling its chips may replace parts of the page) in the event
    // loop, never inside the page change.
    void openingAProjectWithTheSlideOn_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("analysis");
        for (const char* entry : { "card", "return card", "search project", "search clip", "restored" }) {
            // none: no provider; stored: every clip analysed before; in flight: the service never
            // answers; failed: it answers 500.
            for (const char* analysis : { "none", "stored", "in flight", "failed" })
                QTest::addRow("%s, %s", entry, analysis) << QString::fromLatin1(entry) << QString::fromLatin1(analysis);
        }
    }
    void openingAProjectWithTheSlideOn()
    {
        QFETCH(QString, entry);
        QFETCH(QString, analysis);
        studytest::World w;
        const QUuid id = w.project({ QStringLiteral("Good evening."), QStringLiteral("See you soon.") });
        const ClipProject project = *w.store->project(id);
        const QByteArray answer = studytest::chatAnswer(
            { studytest::learningItem(QStringLiteral("evening")), studytest::learningItem(QStringLiteral("soon")) });
        if (analysis != "none")
            w.addWordsProvider();
        if (analysis == "stored") {
            w.server.setFallback(CannedResponse::json(200, answer));
            for (const auto& clip : project.clips) {
                auto done = awaitTask(w.store->generateAnalysis(clip.id, id, std::nullopt, LumaroLanguage::english));
                QVERIFY(done.finished && done.value && *done.value);
            }
        } else if (analysis == "in flight") {
            w.server.setFallback(CannedResponse::neverAnswer());
        } else if (analysis == "failed") {
            w.server.setFallback(CannedResponse::json(500, R"({"error":{"message":"down"}})"));
        }

        ContentView::Services services;
        services.store = w.store.get();
        services.defaults = &w.defaults;
        services.players = &w.players;
        ContentView view(services, entry == "restored" ? std::optional<QUuid>(id) : std::nullopt);
        view.setReduceMotion(false);
        view.resize(1128, 752);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const auto settle = [&] {
            return QTest::qWaitFor([&] { return view.findChildren<QWidget*>(QStringLiteral("pageGhost")).isEmpty(); },
                test::mustHappenWithin());
        };
        if (entry == "return card") {
            view.playbackSession().activateClip(project.clips[0], project, false);
            view.open(id, std::nullopt, ReturnDestination::library);
            QVERIFY(settle());
            view.showLibrary();
            QVERIFY(settle());
        }
        const auto enter = [&] {
            if (entry == "card" || entry == "restored") {
                view.showLibrary();
                auto* pane = qobject_cast<LibraryContentPane*>(view.currentPage());
                QVERIFY(pane && pane->shelf() && !pane->shelf()->cards().isEmpty());
                ProjectCard* card = pane->shelf()->cards().first();
                QTest::mouseClick(card, Qt::LeftButton, {}, card->rect().center());
            } else if (entry == "return card") {
                view.showLibrary();
                QTRY_VERIFY(view.returnCard()->isVisible());
                QTest::mouseClick(view.returnCard(), Qt::LeftButton, {}, view.returnCard()->rect().center());
            } else {
                const bool clip = entry == "search clip";
                view.presentSearch();
                view.setSearchText(clip ? QStringLiteral("evening") : QStringLiteral("Study"));
                const auto kind = clip ? SearchResultList::Kind::clips : SearchResultList::Kind::projects;
                SearchResultList* list = nullptr;
                QTRY_VERIFY([&] {
                    for (auto* l : view.currentPage()->findChildren<SearchResultList*>())
                        list = l->kind() == kind && l->rowCount() > 0 ? l : list;
                    return list != nullptr;
                }());
                QTest::mouseClick(list, Qt::LeftButton, {}, list->rowRect(0).center());
            }
        };
        if (entry != "restored")
            enter();
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(view.shownPage(), DetailPage::project);
        QVERIFY(settle());
        // What the service does is met on this screen: the stored chips, the failure, or a
        // request still out.
        if (analysis == "failed")
            QTRY_VERIFY(!w.server.requests().isEmpty());
        view.showLibrary();
        QVERIFY(settle());
        view.presentUsage();
        QVERIFY(settle());
        // Back in the way the learner came, then out by Escape to where they came from.
        enter();
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(view.shownPage(), DetailPage::project);
        QVERIFY(settle());
        view.escape();
        QVERIFY(settle());
        QCOMPARE(view.shownPage(), entry.startsWith(QLatin1String("search")) ? DetailPage::search : DetailPage::library);
    }

    void init()
    {
        m_home = std::make_unique<TempStorageRoot>();
        m_defaults = std::make_unique<MemoryKeyValueStore>();
        m_players = std::make_unique<MpvMediaPlayerFactory>(
            MpvMediaPlayer::Options { QStringLiteral("null"), QStringLiteral("null") });
        m_store = std::make_unique<ProjectStore>(ProjectStorage(m_home->root()));
        m_posted.clear();
    }

    void cleanup()
    {
        m_view.reset();
        m_store.reset();
        m_home.reset();
    }

    void abandonedNewProjectIsDeleted_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("cancel") << "cancel";
        QTest::newRow("escape closes the sheet") << "escape";
        QTest::newRow("quit with the sheet open") << "quit";
    }
    void abandonedNewProjectIsDeleted()
    {
        QFETCH(QString, how);
        makeView();
        CommandCenter::defaultCenter().post(CommandName::lumaroNewProjectRequested);
        QCOMPARE(m_store->projects().size(), 1);
        auto* sheet = qobject_cast<EditProjectSheet*>(m_view->projectEditor());
        QVERIFY(sheet && sheet->isVisible());
        QVERIFY(m_view->isCovered());
        // A second request while the sheet is open does nothing.
        CommandCenter::defaultCenter().post(CommandName::lumaroNewProjectRequested);
        QCOMPARE(m_store->projects().size(), 1);
        if (how == "cancel")
            sheet->closeSheet();
        else if (how == "escape")
            sheet->QDialog::reject();
        else
            m_view->abandonOpenEditor();
        QVERIFY(m_store->projects().isEmpty());
        QVERIFY(!m_view->editingProjectContext());
        QCOMPARE(m_view->shownPage(), DetailPage::library);
    }

    // The sidebar counts the new project while its sheet is open (the store holds it from the
    // start), and its tag once the sheet has one; Cancel takes every trace back: the counts, the
    // tag row, the record and its folder on disk.
    void aCancelledNewProjectLeavesNothingBehind()
    {
        m_store->createProject(QStringLiteral("Kept"));
        makeView();
        auto* sidebar = static_cast<LibrarySidebar*>(m_view->sidebar());
        const auto homeCount = [&] { return sidebar->rowTitled(QStringLiteral("Home"))->trailingText(); };
        QCOMPARE(homeCount(), QStringLiteral("1"));
        // The projects' own folders (the folder that holds them stays once made).
        const auto folders = [&] {
            QStringList list;
            QDirIterator it(m_home->root() + QStringLiteral("/Projects"), QDir::Dirs | QDir::NoDotAndDotDot,
                QDirIterator::Subdirectories);
            while (it.hasNext())
                list << it.next();
            list.sort();
            return list;
        };
        const QStringList foldersBefore = folders();

        m_view->createProject();
        auto* sheet = qobject_cast<EditProjectSheet*>(m_view->projectEditor());
        QVERIFY(sheet);
        QCOMPARE(homeCount(), QStringLiteral("2"));
        sheet->setNewTagText(QStringLiteral("Evening"));
        sheet->addDraftTagsFromInput();
        FakeFilePicker picker;
        sheet->chooseFile(ProjectFileImportPurpose::media);
        picker.answer(writeToneWav(m_home->scratch(), QStringLiteral("new.wav"), 1.0));
        m_store->waitForImports();
        QTRY_VERIFY(sidebar->tagList() && sidebar->tagList()->tags().contains(QStringLiteral("Evening")));

        sheet->closeSheet();
        QCOMPARE(m_store->projects().size(), 1);
        QCOMPARE(homeCount(), QStringLiteral("1"));
        QVERIFY(!sidebar->tagList());
        m_store->waitForPendingSaves();
        QCOMPARE(folders().join(u'\n'), foldersBefore.join(u'\n'));
        ProjectStore reopened { ProjectStorage(m_home->root()) };
        QCOMPARE(reopened.projects().size(), 1);
        QCOMPARE(reopened.projects().first().name, QStringLiteral("Kept"));
    }

    void committedNewProjectOpensItsStudyScreen()
    {
        makeView();
        m_view->createProject();
        auto* sheet = qobject_cast<EditProjectSheet*>(m_view->projectEditor());
        QVERIFY(sheet);
        sheet->setDraftName(QStringLiteral("Evening news"));
        sheet->save();
        QCOMPARE(m_store->projects().size(), 1);
        QCOMPARE(m_store->projects().first().name, QStringLiteral("Evening news"));
        QCOMPARE(m_view->shownPage(), DetailPage::project);
        QVERIFY(!m_view->isCovered());
        m_view->studyScreenBack();
        QCOMPARE(m_view->shownPage(), DetailPage::library);
        // Editing an existing project and cancelling creates and deletes nothing.
        m_view->beginEditingProject(m_store->projects().first().id, ContentView::EditorMode::edit);
        qobject_cast<EditProjectSheet*>(m_view->projectEditor())->closeSheet();
        QCOMPARE(m_store->projects().size(), 1);
    }

    void pagesAreBuiltWhenShownAndDroppedWhenGone()
    {
        const QUuid id = m_store->createProject(QStringLiteral("One"));
        makeView();
        QPointer<QWidget> library = m_view->currentPage();
        m_view->presentUsage();
        QVERIFY(qobject_cast<UsageView*>(m_view->currentPage()));
        QVERIFY(library.isNull());
        m_view->open(id, std::nullopt, ReturnDestination::library);
        QVERIFY(qobject_cast<ProjectDetailsView*>(m_view->currentPage()));
        QCOMPARE(m_view->findChildren<UsageView*>().size(), 0);
        // A project deleted elsewhere falls back to the library.
        m_store->deleteProject(id);
        QCOMPARE(m_view->shownPage(), DetailPage::library);
    }

    void keyboardReachesEveryPage()
    {
        const QUuid id = m_store->createProject(QStringLiteral("One"));
        makeView();
        QVERIFY(QTest::qWaitForWindowActive(m_view.get()));
        auto* sidebar = qobject_cast<LibrarySidebar*>(m_view->sidebar());
        auto* usage = sidebar->rowTitled(QStringLiteral("Usage"));
        usage->setFocus(Qt::TabFocusReason);
        QTest::keyClick(usage, Qt::Key_Space);
        QCOMPARE(m_view->shownPage(), DetailPage::usage);
        QTest::keyClick(m_view->window(), Qt::Key_Escape);
        QCOMPARE(m_view->shownPage(), DetailPage::library);
        m_view->open(id, std::nullopt, ReturnDestination::library);
        QCOMPARE(m_view->shownPage(), DetailPage::project);
        QTest::keyClick(m_view->window(), Qt::Key_BracketLeft, Qt::ControlModifier);
        QCOMPARE(m_view->shownPage(), DetailPage::library);
        auto* search = sidebar->rowTitled(QStringLiteral("Search"));
        search->setFocus(Qt::TabFocusReason);
        QTest::keyClick(search, Qt::Key_Return);
        QCOMPARE(m_view->shownPage(), DetailPage::search);
        // While a sheet covers the window, the keys leave the page alone.
        m_view->createProject();
        QTest::keyClick(m_view.get(), Qt::Key_Escape);
        qobject_cast<EditProjectSheet*>(m_view->projectEditor())->closeSheet();
        QCOMPARE(m_view->shownPage(), DetailPage::search);
    }

    // The library is folded for search on a worker thread once the window is up; a search typed
    // before that is done shows its results when it is.
    void aSearchTypedWhileTheLibraryFoldsIsAnsweredAfter()
    {
        m_store->createProject(QStringLiteral("Alpha"));
        m_store->createProject(QStringLiteral("Beta"));
        makeView();
        QCoreApplication::processEvents(); // the fold starts
        auto* sidebar = qobject_cast<LibrarySidebar*>(m_view->sidebar());
        auto* search = sidebar->rowTitled(QStringLiteral("Search"));
        search->setFocus(Qt::TabFocusReason);
        QTest::keyClick(search, Qt::Key_Return);
        m_view->setSearchText(QStringLiteral("alp"));
        auto* page = qobject_cast<SearchResultsPage*>(m_view->currentPage());
        QVERIFY(page);
        QTRY_COMPARE(page->results().projects.size(), 1);
        QCOMPARE(page->results().projects.first().project->name, QStringLiteral("Alpha"));
        m_view->setSearchText(QStringLiteral("bet"));
        QCOMPARE(page->results().projects.size(), 1);
    }

    void availabilityAndPlayPauseRouting()
    {
        const QUuid id = projectWithClips(QStringLiteral("Listening"));
        QVERIFY(!id.isNull());
        makeView();
        m_posted.clear();
        m_view->open(id, std::nullopt, ReturnDestination::library);
        QCOMPARE(reports().size(), 1);
        auto report = reports().last();
        QVERIFY(report.hasActiveProject && report.hasExistingMediaFile);
        QCOMPARE(report.projectID, std::optional(id));
        QVERIFY(report.playback.canPlayPause && !report.playback.hasPlaybackSession);
        // A request aimed at a caption editor leaves the main window's playback alone.
        CommandCenter::defaultCenter().post(CommandName::lumaroPlayPauseRequested,
            LumaroPlaybackCommandTarget(LumaroPlaybackCommandTarget::captionEditor).userInfo(id));
        QVERIFY(!m_view->playbackSession().hasActiveSession());
        // A request without user info starts the open project through the fallback.
        CommandCenter::defaultCenter().post(CommandName::lumaroPlayPauseRequested);
        QVERIFY(m_view->playbackSession().hasActiveSession());
        QVERIFY(QTest::qWaitFor([&] { return reports().last().playback.isPlaying; }, test::mustHappenWithin(20000)));
        CommandCenter::defaultCenter().post(CommandName::lumaroPlayPauseRequested);
        QVERIFY(QTest::qWaitFor([&] { return !reports().last().playback.isPlaying; }, test::mustHappenWithin(20000)));
        QCOMPARE(reports().last().playbackProjectID, std::optional(id));
    }

    void returnCardFollowsThePlayingProject()
    {
        const QUuid a = projectWithClips(QStringLiteral("Alpha"));
        const QUuid b = projectWithClips(QStringLiteral("Beta"));
        QVERIFY(!a.isNull() && !b.isNull());
        makeView();
        const auto project = *m_store->project(a);
        m_view->playbackSession().activateClip(project.clips[1], project, false);
        QVERIFY(m_view->playerBar()->isVisible());
        QVERIFY(m_view->returnCard()->isVisible());
        QCOMPARE(m_view->returnCard()->projectName(), QStringLiteral("Alpha"));
        QCOMPARE(m_view->returnCard()->subtitle(), QStringLiteral("See you soon."));
        m_view->open(a, std::nullopt, ReturnDestination::library);
        QVERIFY(!m_view->returnCard()->isVisible());
        QVERIFY(m_view->playerBar()->isVisible());
        m_view->open(b, std::nullopt, ReturnDestination::library);
        QVERIFY(m_view->returnCard()->isVisible());
        m_view->presentUsage();
        QVERIFY(!m_view->returnCard()->isVisible() && !m_view->playerBar()->isVisible());
        m_view->presentSearch();
        QVERIFY(m_view->returnCard()->isVisible());
        m_view->returnCard()->click();
        QCOMPARE(m_view->shownPage(), DetailPage::project);
        QCOMPARE(m_view->navigation().selectedProjectIDString, uuidText(a));
        QCOMPARE(m_view->navigation().projectReturnDestination, ReturnDestination::search);
        QVERIFY(m_view->navigation().pendingClipSelectionRequest);
        QCOMPARE(m_view->navigation().pendingClipSelectionRequest->clipID, project.clips[1].id);
        // The speed chosen in the bar reaches the store and the controller.
        m_view->playerBar()->speedControl()->chooseSpeed(1.25);
        QCOMPARE(m_store->project(a)->settings.playbackRate, 1.25);
        QCOMPARE(m_view->playbackSession().playback().settings().playbackRate, 1.25);
        // The playing project deleted: neither card nor bar.
        m_store->deleteProject(a);
        QVERIFY(!m_view->playerBar()->isVisible() && !m_view->returnCard()->isVisible());
    }

    // The bar and the card above it float centred on the whole window, as wide windows show
    // them: never over the study screen's contents panel, whose clips show through glass.
    void playerBarIsCentredOnTheWindow_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("onThePlayingProject");
        for (const QSize size : { QSize(1128, 752), QSize(1440, 900), QSize(1920, 1080) }) {
            const QString name = QStringLiteral("%1 × %2").arg(size.width()).arg(size.height());
            QTest::newRow(qPrintable(name + QStringLiteral(", bar alone"))) << size << true;
            QTest::newRow(qPrintable(name + QStringLiteral(", with the card"))) << size << false;
        }
    }
    void playerBarIsCentredOnTheWindow()
    {
        QFETCH(QSize, size);
        QFETCH(bool, onThePlayingProject);
        const QUuid playing = projectWithClips(QStringLiteral("Alpha"));
        const QUuid other = projectWithClips(QStringLiteral("Beta"));
        QVERIFY(!playing.isNull() && !other.isNull());
        makeView();
        m_view->resize(size);
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
        const auto project = *m_store->project(playing);
        m_view->playbackSession().activateClip(project.clips[1], project, false);
        m_view->open(onThePlayingProject ? playing : other, std::nullopt, ReturnDestination::library);
        auto* study = qobject_cast<ProjectDetailsView*>(m_view->currentPage());
        QVERIFY(study);
        QTRY_VERIFY(m_view->playerBar()->isVisible());
        QCOMPARE(m_view->returnCard()->isVisible(), !onThePlayingProject);
        CompactPlaybackControls* bar = m_view->playerBar();
        const QRectF capsule = bar->capsuleRect().translated(bar->mapTo(m_view.get(), QPoint(0, 0)));
        QVERIFY2(qAbs(capsule.center().x() - m_view->width() / 2.0) <= 1,
            qPrintable(QStringLiteral("bar centred at %1 in %2").arg(capsule.center().x()).arg(m_view->width())));
        QVERIFY(qAbs(capsule.bottom() - (m_view->height() - 28.0)) <= 1);
        QWidget* contents = study->contentsPanel();
        const QRect contentsRect(contents->mapTo(m_view.get(), QPoint(0, 0)), contents->size());
        QVERIFY2(capsule.right() <= contentsRect.left(),
            qPrintable(QStringLiteral("bar reaches %1, contents from %2").arg(capsule.right()).arg(contentsRect.left())));
        if (!onThePlayingProject) {
            const QRect card = m_view->returnCard()->geometry();
            QVERIFY(qAbs(card.center().x() - m_view->width() / 2.0) <= 1);
            QVERIFY(card.bottom() - GlobalPlaybackReturnCard::shadowRoom < capsule.top());
        }
        // The study panel knows what covers its bottom.
        const int panelBottom = study->studyPanel()->mapTo(m_view.get(), QPoint(0, study->studyPanel()->height())).y();
        const double coverTop = onThePlayingProject
            ? capsule.top()
            : m_view->returnCard()->geometry().top() + GlobalPlaybackReturnCard::shadowRoom;
        QVERIFY(qAbs(study->studyPanel()->bottomCover() - (panelBottom - coverTop)) <= 1);
    }

    // The search field sits in the toolbar's centre, the window's, clear of the scopes.
    void searchFieldIsCentredOnTheWindow_data()
    {
        QTest::addColumn<QSize>("size");
        for (const QSize size : { QSize(1128, 752), QSize(1440, 900), QSize(1920, 1080) })
            QTest::newRow(qPrintable(QStringLiteral("%1 × %2").arg(size.width()).arg(size.height()))) << size;
    }
    void searchFieldIsCentredOnTheWindow()
    {
        QFETCH(QSize, size);
        makeView();
        m_view->resize(size);
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
        m_view->presentSearch();
        LibraryToolbarSearchField* field = m_view->searchField();
        QTRY_VERIFY(field->isVisible());
        const QRect shown(field->mapTo(m_view.get(), QPoint(0, 0)), field->size());
        auto* scopes = m_view->findChild<LumaroLiquidGlassSegmentedSwitcher*>();
        QVERIFY(scopes && scopes->isVisible());
        // Centred, unless the scopes leave too little room on the right: then just clear of them.
        const int scopesLeft = scopes->mapTo(m_view.get(), QPoint(0, 0)).x();
        const bool roomToCentre = m_view->width() / 2 + LibraryToolbarSearchField::fieldWidth / 2 + 12 <= scopesLeft;
        if (!roomToCentre)
            QCOMPARE(shown.right() + 1 + 12, scopesLeft);
        QVERIFY2(!roomToCentre || qAbs(shown.center().x() - m_view->width() / 2.0) <= 1,
            qPrintable(QStringLiteral("field centred at %1 in %2 (field %3+%4, scopes at %5, toolbar %6 wide at %7)")
                    .arg(shown.center().x())
                    .arg(m_view->width())
                    .arg(field->x())
                    .arg(field->width())
                    .arg(scopes->x())
                    .arg(field->parentWidget()->width())
                    .arg(field->parentWidget()->mapTo(m_view.get(), QPoint(0, 0)).x())));
        QCOMPARE(shown.width(), LibraryToolbarSearchField::fieldWidth);
        QVERIFY(shown.right() < scopes->mapTo(m_view.get(), QPoint(0, 0)).x());
        // Still there after the window grows.
        m_view->resize(size + QSize(400, 0));
        QTRY_VERIFY(qAbs(field->mapTo(m_view.get(), QPoint(0, 0)).x() + field->width() / 2.0 - m_view->width() / 2.0)
            <= 1);
    }

    // The saved selection comes back while the window is still hidden; once shown, the return
    // card sits above the player bar, not over it.
    void returnCardClearsTheBarAfterARestart()
    {
        const QUuid a = projectWithClips(QStringLiteral("Again"));
        QVERIFY(!a.isNull());
        makeView();
        const auto project = *m_store->project(a);
        m_view->playbackSession().activateClip(project.clips[1], project, false);
        m_view.reset();
        makeView();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
        QApplication::processEvents();
        QVERIFY(m_view->playerBar()->isVisible() && m_view->returnCard()->isVisible());
        const QRect card = m_view->returnCard()->geometry().marginsRemoved(
            QMargins(GlobalPlaybackReturnCard::shadowRoom, GlobalPlaybackReturnCard::shadowRoom,
                GlobalPlaybackReturnCard::shadowRoom, GlobalPlaybackReturnCard::shadowRoom));
        const QRectF capsule = m_view->playerBar()->capsuleRect().translated(m_view->playerBar()->pos());
        QVERIFY2(card.bottom() < capsule.top(),
            qPrintable(QStringLiteral("card ends at %1, bar starts at %2").arg(card.bottom()).arg(capsule.top())));
    }

    // The player bar is laid out whole (its capsule and its shadow), its capsule 28 above the
    // window's bottom, whatever size the window had when the bar first showed.
    void playerBarIsLaidOutWhole()
    {
        const QUuid a = projectWithClips(QStringLiteral("Whole"));
        QVERIFY(!a.isNull());
        makeView();
        const auto project = *m_store->project(a);
        m_view->playbackSession().activateClip(project.clips[1], project, false);
        for (const QSize size : { QSize(1128, 752), QSize(900, 600), QSize(1260, 760) }) {
            m_view->resize(size);
            QApplication::processEvents();
            CompactPlaybackControls* bar = m_view->playerBar();
            QVERIFY(bar->isVisible());
            QCOMPARE(bar->height(), bar->sizeHint().height());
            const QRectF capsule = bar->capsuleRect().translated(bar->pos());
            QCOMPARE(capsule.height(), double(CompactPlaybackControls::barHeight));
            QVERIFY(capsule.top() >= bar->y());
            QCOMPARE(int(std::lround(capsule.bottom())), m_view->height() - 28);
        }
    }

    // The card's scrolling line redraws nothing while it rests at the start of its cycle or while
    // nothing plays, and at most 30 times a second while it moves.
    void scrollingLineRedrawsOnlyWhileItMoves()
    {
        QWidget host;
        host.resize(200, 40);
        auto* line = new ScrollingSingleLineText(QStringLiteral("A project name far too long for its narrow column"),
            QFont(), Qt::black, 14, 24, 28, 1.2, &host);
        line->setGeometry(0, 0, 100, 14);
        // When each frame was painted, from the moment the line is shown: what a busy machine
        // does to the waits below does not move the frames into another stretch.
        struct PaintTimes : QObject {
            QElapsedTimer clock;
            QList<qint64> at;
            bool eventFilter(QObject*, QEvent* event) override
            {
                if (event->type() == QEvent::Paint)
                    at << clock.elapsed();
                return false;
            }
            qsizetype between(qint64 from, qint64 to) const
            {
                return std::count_if(at.cbegin(), at.cend(), [&](qint64 t) { return t >= from && t < to; });
            }
        } paints;
        line->installEventFilter(&paints);
        paints.clock.start();
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        const qint64 exposed = paints.clock.elapsed() + 50;
        QVERIFY(line->isScrolling());
        // Resting (the first paint of the shown window aside), then moving a second later.
        QTRY_VERIFY(paints.clock.elapsed() > 2300);
        QVERIFY2(paints.between(exposed, 1150) <= 1, qPrintable(QString::number(paints.between(exposed, 1150))));
        const qsizetype moving = paints.between(1250, 2250);
        QVERIFY2(moving > 0 && moving <= 31, qPrintable(QString::number(moving)));
        line->setHeld(true);
        QApplication::processEvents();
        const int frames = line->framesPainted();
        QTest::qWait(500); // generous: time for frames, which must not come
        QCOMPARE(line->framesPainted(), frames);
        QVERIFY(!line->isScrolling());
    }

    // The card's line draws a joined emoji (a rainbow flag, a family) as one picture, as the labels do:
    // as wide as any one emoji (which is also how far it scrolls).
    void theScrollingLineDrawsAJoinedEmojiAsOnePicture_data()
    {
        test::addJoinedEmojiRows();
    }
    void theScrollingLineDrawsAJoinedEmojiAsOnePicture()
    {
        QFETCH(QString, emoji);
        const int width = 300;
        const QFont font = LumaroStyle::font(TextStyle::caption, QFont::DemiBold);
        // The last column with ink, of the line drawn on its own.
        const auto inkEnd = [&](const QString& text) {
            ScrollingSingleLineText line(text, font, Qt::black, 14, 24, 28, 1.2);
            line.setReduceMotion(false);
            line.resize(width, 14);
            QImage image(width, 14, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            line.render(&image);
            return std::pair { line.textWidth(), test::lastInkColumn(image, qRgba(0, 0, 0, 0)) };
        };
        const auto one = inkEnd(QStringLiteral("Pride 🙂"));
        const auto joined = inkEnd(QStringLiteral("Pride ") + emoji);
        QCOMPARE(joined.first, one.first);
        QVERIFY2(std::abs(joined.second - one.second) <= 2,
            qPrintable(QStringLiteral("ink to %1 px, one emoji's to %2 px").arg(joined.second).arg(one.second)));
    }

    void completedPassesAreCounted()
    {
        const QUuid id = projectWithClips(QStringLiteral("Count"));
        makeView();
        const auto project = *m_store->project(id);
        m_view->playbackSession().activateClip(project.clips[0], project, true);
        QVERIFY(QTest::qWaitFor(
            [&] { return m_store->project(id)->clips[0].loopCount == 1; }, test::mustHappenWithin(20000)));
    }

    void aFileThatCannotPlayIsSaidInTheToast()
    {
        const QUuid id = m_store->createProject(QStringLiteral("Broken"));
        m_store->importMedia(
            TempStorageRoot::writeFile(m_home->scratch() + QStringLiteral("/x.mp4"), "not a video at all"), id);
        m_store->waitForImports();
        m_store->addManualClip(id, 1, 2, QStringLiteral("one"), {}, {}, ClipStatus::new_);
        makeView();
        const auto project = *m_store->project(id);
        m_view->playbackSession().activateClip(project.clips[0], project, true);
        QVERIFY(m_view->playerBar()->isVisible());
        QVERIFY(QTest::qWaitFor([&] { return m_view->toast()->isVisible(); }, test::mustHappenWithin()));
        QCOMPARE(m_view->toast()->message(),
            QStringLiteral("This media format is not supported. Use MP3, M4A, WAV, MP4, MOV, or WebM."));
        QVERIFY(!m_view->playbackSession().playback().isPlaying());
    }

    void languageChangeIsAnnouncedOnce()
    {
        makeView();
        m_posted.clear();
        m_view->refreshLanguage();
        QCOMPARE(m_posted.size(), 0);
        m_defaults->setValue(DefaultsKey::appLanguage, QStringLiteral("japanese"));
        CommandCenter::defaultCenter().post(CommandName::lumaroLanguageChanged);
        int announced = 0;
        for (const auto& n : m_posted)
            announced += n.name == CommandName::lumaroLanguageChanged;
        // The settings window's own post, then this view's one.
        QCOMPARE(announced, 2);
        QVERIFY(
            qobject_cast<LibrarySidebar*>(m_view->sidebar())->rowTitled(localized(LumaroLanguage::japanese, "Usage")));
        QCOMPARE(m_view->language(), LumaroLanguage::japanese);
        // An unknown stored value reads as English and is left as stored.
        m_defaults->setValue(DefaultsKey::appLanguage, QStringLiteral("klingon"));
        m_view->refreshLanguage();
        QCOMPARE(m_view->language(), LumaroLanguage::english);
        QCOMPARE(*m_defaults->string(DefaultsKey::appLanguage), QStringLiteral("klingon"));
    }

    void toastsReplaceEachOther()
    {
        ManualPlaybackClock clock;
        makeView(std::nullopt, &clock);
        const auto viewGoesFirst = qScopeGuard([this] { m_view.reset(); });
        m_view->showAppNotification(QStringLiteral("First"), LumaroNotificationKind::warning);
        clock.advance(1500);
        m_view->showAppNotification(QStringLiteral("Second"), LumaroNotificationKind::warning);
        QCOMPARE(m_view->toast()->message(), QStringLiteral("Second"));
        // The first one's time changes nothing.
        clock.advance(1200);
        QVERIFY(m_view->toast()->isVisible());
        clock.advance(1200);
        QVERIFY(!m_view->toast()->isVisible());
    }

    void pagesBeginBelowTheToolbar()
    {
        makeView();
        QApplication::processEvents();
        // The first line of each page's own text lies below the toolbar band over the page.
        auto titleTop = [this](const QString& text) {
            for (QLabel* label : m_view->currentPage()->findChildren<QLabel*>()) {
                if (label->text() == text && label->isVisible())
                    return label->mapTo(m_view.get(), QPoint()).y();
            }
            return -1;
        };
        m_view->presentUsage();
        QApplication::processEvents();
        QVERIFY(titleTop(QStringLiteral("Usage")) >= 52);
        m_view->presentSearch();
        QApplication::processEvents();
        const int search = titleTop(QStringLiteral("Search"));
        QVERIFY(search == -1 || search >= 52);
    }

    // On a window shrunk to a small screen every page shows whole: nothing reaches past the
    // window's right edge (what scrolls inside a scroll area is its own affair).
    void smallWindowsShowEveryPageWhole_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("study");
        QTest::addColumn<bool>("sidebar");
        for (const char* language : { "english", "chineseSimplified", "japanese" }) {
            for (const QSize size : { QSize(718, 448), QSize(900, 600), QSize(1128, 752) }) {
                const bool full = size.width() >= 1128;
                QTest::addRow("study, %s, %dx%d", language, size.width(), size.height())
                    << QString::fromLatin1(language) << size << true << full;
                QTest::addRow("search, %s, %dx%d", language, size.width(), size.height())
                    << QString::fromLatin1(language) << size << false << (size.width() >= 900);
            }
        }
    }
    void smallWindowsShowEveryPageWhole()
    {
        QFETCH(QString, language);
        QFETCH(QSize, size);
        QFETCH(bool, study);
        QFETCH(bool, sidebar);
        m_defaults->setValue(DefaultsKey::appLanguage, language);
        const QUuid id = projectWithClips(QStringLiteral("Evening"));
        makeView();
        m_view->resize(size);
        if (study)
            m_view->open(id, std::nullopt, ReturnDestination::library);
        else
            m_view->presentSearch();
        for (int pass = 0; pass < 3; ++pass) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QApplication::processEvents();
        }
        QCOMPARE(m_view->size(), size);
        QCOMPARE(m_view->sidebar()->isVisible(), sidebar);
        const int right = m_view->width();
        QStringList cut;
        for (QWidget* widget : m_view->findChildren<QWidget*>()) {
            if (widget->isWindow() || !widget->isVisibleTo(m_view.get()))
                continue;
            bool scrolled = false;
            for (QWidget* up = widget->parentWidget(); up && up != m_view.get(); up = up->parentWidget()) {
                auto* area = qobject_cast<QAbstractScrollArea*>(up->parentWidget());
                if (area && area->viewport() == up)
                    scrolled = true;
            }
            if (scrolled)
                continue;
            const int widgetRight = widget->mapTo(m_view.get(), QPoint(widget->width(), 0)).x();
            if (widgetRight > right)
                cut << QStringLiteral("%1 %2 ends at %3")
                           .arg(QString::fromLatin1(widget->metaObject()->className()), widget->objectName())
                           .arg(widgetRight);
        }
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral("; "))));
        // Every wrapped text breaks its lines as the kit does.
        const QStringList plain = a11ytest::labelsWrappedWithoutTheKit(m_view.get());
        QVERIFY2(plain.isEmpty(), qPrintable(plain.join(QStringLiteral("; "))));
        // Controls that draw within themselves are not squeezed under their size either.
        for (auto* tabs : m_view->findChildren<LumaroLiquidGlassSegmentedSwitcher*>()) {
            if (tabs->isVisibleTo(m_view.get()))
                QVERIFY(tabs->width() >= tabs->sizeHint().width());
        }
        for (auto* field : m_view->findChildren<LibraryToolbarSearchField*>()) {
            if (field->isVisibleTo(m_view.get()))
                QVERIFY(!field->geometry().intersects(m_view->findChild<LumaroLiquidGlassSegmentedSwitcher*>()->geometry()));
        }
    }

    // The toolbar band lies over the top of the page; a click beside its controls reaches what the
    // page draws there, as the pointer finds it (not sent to the button directly).
    void clicksBesideTheToolbarControlsReachThePage()
    {
        const QUuid id = projectWithClips(QStringLiteral("Band"));
        QVERIFY(!id.isNull());
        makeView();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
        m_view->open(id, std::nullopt, ReturnDestination::library);
        QApplication::processEvents();
        LumaroBackHoverIconButton* edit = nullptr;
        LumaroBackHoverIconButton* back = nullptr;
        for (auto* button : m_view->findChildren<LumaroBackHoverIconButton*>()) {
            if (button->toolTip() == QStringLiteral("Edit Project"))
                edit = button;
            else if (!m_view->currentPage()->isAncestorOf(button))
                back = button;
        }
        QVERIFY(edit && back && edit->isVisible() && back->isVisible());
        auto hitAt
            = [this](QWidget* widget) { return m_view->childAt(widget->mapTo(m_view.get(), widget->rect().center())); };
        QWidget* hit = hitAt(edit);
        QVERIFY2(hit == edit || edit->isAncestorOf(hit), hit ? hit->metaObject()->className() : "nothing");
        QWidget* backHit = hitAt(back);
        QVERIFY(backHit == back || back->isAncestorOf(backHit));
        QTest::mouseClick(
            m_view->windowHandle(), Qt::LeftButton, {}, edit->mapTo(m_view->window(), edit->rect().center()));
        QTRY_VERIFY(m_view->projectEditor() != nullptr);
        qobject_cast<EditProjectSheet*>(m_view->projectEditor())->closeSheet();
        // On the library page the band has no control, and the page's own top takes the pointer.
        QTest::mouseClick(
            m_view->windowHandle(), Qt::LeftButton, {}, back->mapTo(m_view->window(), back->rect().center()));
        QCOMPARE(m_view->shownPage(), DetailPage::library);
        QWidget* page = m_view->currentPage();
        QWidget* pageHit = m_view->childAt(back->mapTo(m_view.get(), QPoint(300, 20)));
        QVERIFY(pageHit == page || page->isAncestorOf(pageHit));
    }

    void usageHistoryCancelsATaskInProgress()
    {
        LoopbackHttpServer server;
        QVERIFY(server.listen());
        QNetworkAccessManager manager;
        AIHttpSession session(&manager);
        AIProviderSettingsOptions options;
        options.keychain
            = std::make_shared<LocalEncryptedCredentialStore>(m_home->base() + QStringLiteral("/Credentials"));
        options.migratesLegacyDefaults = false;
        options.session = &session;
        AIProviderSettingsStore settings(std::make_shared<MemoryKeyValueStore>(), options);
        settings.addProvider(QStringLiteral("Words"), server.baseUrl(), QStringLiteral("model-x"),
            AIProviderPurpose::wordClips, std::nullopt, {}, QStringLiteral("sk-test-123456"), true);
        m_store.reset();
        ProjectStore::Services services;
        services.aiProviderSettings = &settings;
        services.httpSession = &session;
        m_store = std::make_unique<ProjectStore>(ProjectStorage(m_home->root()), services);
        const QUuid project = m_store->createProject(QStringLiteral("Usage"));
        const QUuid clip
            = *m_store->addManualClip(project, 0, 2, QStringLiteral("Good evening."), {}, {}, ClipStatus::new_);
        server.enqueue(CannedResponse::json(200, "{}").withDelay(3000));
        auto task = m_store->generateAnalysis(clip, project, std::nullopt, LumaroLanguage::english);
        makeView();
        m_view->presentUsage();
        auto* usage = qobject_cast<UsageView*>(m_view->currentPage());
        QVERIFY(usage);
        auto* list = usage->recordList();
        QCOMPARE(list->records().size(), 1);
        QVERIFY(list->rowWidget(0));
        auto* cancel = list->rowWidget(0)->cancelButton();
        QVERIFY(cancel);
        QTest::mouseClick(cancel, Qt::LeftButton, {}, cancel->rect().center());
        QCOMPARE(m_store->usageRecords().first().status, UsageTaskStatus::canceled);
        QCOMPARE(list->records().first().status, UsageTaskStatus::canceled);
        QVERIFY(!list->rowWidget(0)->cancelButton());
        QCOMPARE(list->rowWidget(0)->statusLabel()->text(), QStringLiteral("Canceled"));
        QCOMPARE(usage->snapshot().counts.canceled, 1);
        awaitTask(std::move(task));
        m_view.reset();
        m_store.reset();
    }

    // The player's bare keys act only where the focused control has no use for them: a focused
    // button presses on Space and Return; on the clip list Space plays and pauses and Left and
    // Right move between clips, while its own arrows move its current row.
    void thePlayersKeysGiveWayToTheFocusedControl()
    {
        const QUuid id = projectWithClips(QStringLiteral("Listening"));
        ProjectDetailsView* page = openStudyScreen(id);
        QVERIFY(page);
        const ClipProject p = *m_store->project(id);
        auto press = [](Qt::Key key) { QTest::keyClick(QApplication::focusWidget(), key); };
        ProjectPlaybackSession& session = m_view->playbackSession();

        // Nothing played yet: the list is reached by Tab and Return starts the clip.
        QAbstractItemView* list = page->contentsPanel()->listView();
        list->setFocus(Qt::TabFocusReason);
        press(Qt::Key_Down);
        press(Qt::Key_Return);
        QCOMPARE(session.selectedClipID(id), p.clips[1].id);
        QVERIFY(session.playback().isPlaying());
        QTRY_VERIFY(m_view->playerBar()->isVisible());
        QCOMPARE(QApplication::focusWidget(), list);
        press(Qt::Key_Space);
        QVERIFY(!session.playback().isPlaying());
        press(Qt::Key_Left);
        QTRY_COMPARE(session.selectedClipID(id), p.clips[0].id);
        press(Qt::Key_Right);
        QTRY_COMPARE(session.selectedClipID(id), p.clips[1].id);
        const bool playing = session.playback().isPlaying();

        // A focused button takes Space and Return; playback stays as it was.
        auto* edit = page->contentsPanel()->editProjectButton();
        edit->setFocus(Qt::TabFocusReason);
        QSignalSpy pressed(edit, &QAbstractButton::clicked);
        press(Qt::Key_Space);
        QCOMPARE(pressed.size(), 1);
        QCOMPARE(session.playback().isPlaying(), playing);
        QVERIFY(m_view->projectEditor());
        qobject_cast<EditProjectSheet*>(m_view->projectEditor())->closeSheet();
        QTRY_VERIFY(!m_view->projectEditor() || !m_view->projectEditor()->isVisible());
        edit->setFocus(Qt::TabFocusReason);
        press(Qt::Key_Return);
        QCOMPARE(pressed.size(), 2);
        QCOMPARE(session.playback().isPlaying(), playing);
        qobject_cast<EditProjectSheet*>(m_view->projectEditor())->closeSheet();
        session.playback().pause();
    }

    // The library by keys: the empty library's New Project takes Return; a project card is a
    // button for a screen reader, named by its project, whose action opens it.
    void theLibraryByKeysAndScreenReader()
    {
        makeView();
        QVERIFY(QTest::qWaitForWindowActive(m_view.get()));
        auto* pane = qobject_cast<LibraryContentPane*>(m_view->currentPage());
        QVERIFY(pane);
        QTRY_VERIFY(pane->emptyStateWidget()->isVisible());
        auto* create = pane->emptyStateWidget()->findChild<LumaroButton*>();
        QVERIFY(create);
        create->setFocus(Qt::TabFocusReason);
        QTest::keyClick(create, Qt::Key_Return);
        QTRY_VERIFY(m_view->projectEditor() && m_view->projectEditor()->isVisible());
        qobject_cast<EditProjectSheet*>(m_view->projectEditor())->closeSheet();
        QTRY_VERIFY(!m_view->projectEditor() || !m_view->projectEditor()->isVisible());

        const QUuid id = m_store->createProject(QStringLiteral("Listening"));
        ProjectCard* card = nullptr;
        QTRY_VERIFY((card = m_view->currentPage()->findChild<ProjectCard*>()));
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(card);
        QCOMPARE(iface->role(), QAccessible::Button);
        QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Listening"));
        QVERIFY(!iface->text(QAccessible::Description).isEmpty());
        iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QTRY_COMPARE(m_view->shownPage(), DetailPage::project);
        QCOMPARE(qobject_cast<ProjectDetailsView*>(m_view->currentPage())->inputs().projectID, id);
    }

    // Tab scrolls the shelf under a resting pointer: only the card under the pointer is lit, and
    // none once the focus has gone on and the library is left and come back to.
    void onlyTheCardUnderThePointerIsLit()
    {
        for (int i = 0; i < 10; ++i)
            m_store->createProject(QStringLiteral("Project %1").arg(i));
        makeView();
        m_view->resize(900, 560);
        QVERIFY(QTest::qWaitForWindowActive(m_view.get()));
        auto* pane = qobject_cast<LibraryContentPane*>(m_view->currentPage());
        QVERIFY(pane);
        QTRY_COMPARE(pane->shelf()->cards().size(), 10);
        const QList<ProjectCard*> cards = pane->shelf()->cards();
        QTest::mouseMove(cards.first());
        QTRY_VERIFY(cards.first()->isHovered());
        const auto litWrongly = [&] {
            QStringList wrong;
            for (ProjectCard* card : cards) {
                const bool under = card->isVisible() && card->rect().contains(card->mapFromGlobal(QCursor::pos()));
                if (card->isHovered() && !under)
                    wrong << card->project().name;
            }
            return wrong;
        };
        cards.first()->setFocus(Qt::TabFocusReason);
        for (int i = 0; i < cards.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QApplication::processEvents();
            QVERIFY2(litWrongly().isEmpty(), qPrintable(litWrongly().join(u',')));
        }
        QVERIFY(pane->scrollArea()->verticalScrollBar()->value() > 0);
        // Opened by keys from under the pointer, then back: the card is lit only if still under it.
        ProjectCard* focused = cards.first();
        focused->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(focused->visibleRegion().contains(focused->rect().center()));
        QTest::mouseMove(m_view.get(), QPoint(5, 5));
        QTest::mouseMove(focused);
        QTRY_VERIFY(focused->isHovered());
        QTest::keyClick(focused, Qt::Key_Return);
        QTRY_COMPARE(m_view->shownPage(), DetailPage::project);
        QTest::mouseMove(m_view.get(), QPoint(5, m_view->height() - 5));
        m_view->showLibrary();
        QTRY_VERIFY(m_view->currentPage() && m_view->currentPage()->isVisible());
        pane = qobject_cast<LibraryContentPane*>(m_view->currentPage());
        QVERIFY(pane);
        for (ProjectCard* card : pane->shelf()->cards())
            QVERIFY2(!card->isHovered(), qPrintable(card->project().name));
    }

    // Tab goes as the screen is drawn: the sidebar, the toolbar, the page, then the floating
    // return card and player bar; pressing Tab walks the same way.
    void tabFollowsTheScreen_data()
    {
        QTest::addColumn<QString>("screen");
        for (const char* screen : { "library", "search", "project" })
            QTest::newRow(screen) << QString::fromLatin1(screen);
    }
    void tabFollowsTheScreen()
    {
        QFETCH(QString, screen);
        const QUuid playing = projectWithClips(QStringLiteral("Alpha"));
        const QUuid other = projectWithClips(QStringLiteral("Beta"));
        QVERIFY(!playing.isNull() && !other.isNull());
        makeView();
        QVERIFY(QTest::qWaitForWindowActive(m_view.get()));
        const auto project = *m_store->project(playing);
        m_view->playbackSession().activateClip(project.clips[1], project, false);
        if (screen == QLatin1String("search")) {
            m_view->presentSearch();
            m_view->setSearchText(QStringLiteral("e"));
            QTRY_VERIFY(m_view->currentPage()->findChild<SearchResultList*>());
        } else if (screen == QLatin1String("project")) {
            m_view->open(other, std::nullopt, ReturnDestination::library);
        } else {
            QTRY_VERIFY(m_view->currentPage()->findChild<ProjectCard*>());
        }
        QApplication::processEvents();
        QVERIFY(m_view->returnCard()->isVisible() && m_view->playerBar()->isVisible());
        // 0 sidebar, 1 toolbar, 2 page, 3 return card, 4 player bar.
        const auto region = [this](QWidget* w) {
            if (m_view->sidebar()->isAncestorOf(w))
                return 0;
            if (m_view->currentPage()->isAncestorOf(w))
                return 2;
            if (w == m_view->returnCard() || m_view->returnCard()->isAncestorOf(w))
                return 3;
            if (w == m_view->playerBar() || m_view->playerBar()->isAncestorOf(w))
                return 4;
            return 1;
        };
        // Results and cards come after the page was built; a Tab puts them in their place.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : m_view.get(), Qt::Key_Tab);
        QList<int> order;
        for (QWidget* stop : a11ytest::tabStops(m_view.get()))
            order << region(stop);
        QVERIFY(order.contains(0) && order.contains(2) && order.contains(3) && order.contains(4));
        QVERIFY2(std::is_sorted(order.begin(), order.end()), qPrintable(QDebug::toString(order)));

        // By key: from the last sidebar stop, Tab goes on into the toolbar or the page.
        const QList<QWidget*> stops = a11ytest::tabStops(m_view.get());
        QWidget* lastSidebarStop = stops[order.lastIndexOf(0)];
        lastSidebarStop->setFocus(Qt::TabFocusReason);
        QTest::keyClick(lastSidebarStop, Qt::Key_Tab);
        const int next = region(QApplication::focusWidget());
        QVERIFY2(next == 1 || next == 2, qPrintable(QDebug::toString(QApplication::focusWidget())));
        // From the page's last stop, Tab reaches the return card.
        QWidget* lastPageStop = stops[order.lastIndexOf(2)];
        lastPageStop->setFocus(Qt::TabFocusReason);
        QTest::keyClick(lastPageStop, Qt::Key_Tab);
        QCOMPARE(region(QApplication::focusWidget()), 3);
    }

    // A clip opened from the search results by the keyboard: the study screen opens at the clip
    // and the keyboard is on that clip's row of the list, so the next key works on it.
    void aSearchResultLeavesTheFocusOnItsClip()
    {
        const QUuid id = projectWithClips(QStringLiteral("Listening"));
        QVERIFY(!id.isNull());
        makeView();
        QVERIFY(QTest::qWaitForWindowActive(m_view.get()));
        m_view->presentSearch();
        m_view->setSearchText(QStringLiteral("See you"));
        SearchResultList* clips = nullptr;
        QTRY_VERIFY((clips = [&]() -> SearchResultList* {
            for (auto* list : m_view->currentPage()->findChildren<SearchResultList*>())
                if (list->kind() == SearchResultList::Kind::clips && list->rowCount() > 0)
                    return list;
            return nullptr;
        }()));
        clips->setFocus(Qt::TabFocusReason);
        clips->setCurrentRow(0);
        QTest::keyClick(clips, Qt::Key_Return);
        QTRY_COMPARE(m_view->shownPage(), DetailPage::project);
        auto* study = qobject_cast<ProjectDetailsView*>(m_view->currentPage());
        QVERIFY(study);
        QAbstractItemView* list = study->contentsPanel()->listView();
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(list));
        const ClipEntry clip = m_store->project(id)->clips[1];
        QCOMPARE(list->currentIndex().data(ClipListModel::ClipIDRole).toUuid(), clip.id);
        // The next Tab goes on from there, not from the window's start.
        QTest::keyClick(list, Qt::Key_Tab);
        QVERIFY(QApplication::focusWidget() && QApplication::focusWidget() != list);
        QVERIFY(!m_view->sidebar()->isAncestorOf(QApplication::focusWidget()));
    }

    // Every way into a project puts the keyboard on the clip list's current row, its ring shown,
    // whatever had it before: a search field that hides with its page, a result or card that goes
    // with its page, a sidebar row, or nothing at all. The next key works the list.
    void everyWayIntoAProjectLandsOnTheClipList_data()
    {
        QTest::addColumn<QString>("way");
        for (const char* way : { "card click", "Return on a card", "return card", "project result click",
                 "project result Return", "clip result click", "clip result Return", "restored session",
                 "Back, then a card", "Usage, Settings, Escape, Home, then a card" })
            QTest::newRow(way) << QString::fromLatin1(way);
    }
    void everyWayIntoAProjectLandsOnTheClipList()
    {
        QFETCH(QString, way);
        const QUuid id = projectWithClips(QStringLiteral("Listening"));
        QVERIFY(!id.isNull());
        const ClipProject project = *m_store->project(id);
        makeView(way == QLatin1String("restored session") ? std::optional(id) : std::nullopt);
        QVERIFY(QTest::qWaitForWindowActive(m_view.get()));
        auto* sidebar = qobject_cast<LibrarySidebar*>(m_view->sidebar());
        const auto card = [&]() -> ProjectCard* {
            auto* pane = qobject_cast<LibraryContentPane*>(m_view->currentPage());
            return pane && !pane->shelf()->cards().isEmpty() ? pane->shelf()->cards().first() : nullptr;
        };
        const auto clickCard = [&] {
            ProjectCard* c = nullptr;
            QTRY_VERIFY((c = card()) && c->isVisible());
            QTest::mouseClick(c, Qt::LeftButton, {}, c->rect().center());
        };
        // The search page by its sidebar row (the field takes the keyboard), then the query.
        const auto results = [&](const QString& query, SearchResultList::Kind kind) -> SearchResultList* {
            sidebar->rowTitled(QStringLiteral("Search"))->activate();
            m_view->setSearchText(query);
            SearchResultList* list = nullptr;
            [&] { QTRY_VERIFY((list = resultList(kind))); }();
            return list;
        };
        const auto byKeys = [&](SearchResultList* list) {
            // From the search field, Tab after Tab as the learner goes.
            for (int i = 0; i < 20 && QApplication::focusWidget() != list; ++i)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(list));
            QTest::keyClick(list, Qt::Key_Return);
        };
        const auto byMouse = [&](SearchResultList* list) {
            QTest::mouseClick(list, Qt::LeftButton, {}, list->rowRect(0).center());
        };

        if (way == QLatin1String("card click")) {
            sidebar->rowTitled(QStringLiteral("Search"))->setFocus(Qt::TabFocusReason);
            clickCard();
        } else if (way == QLatin1String("Return on a card")) {
            QTRY_VERIFY(card());
            card()->setFocus(Qt::TabFocusReason);
            QTest::keyClick(card(), Qt::Key_Return);
        } else if (way == QLatin1String("return card")) {
            m_view->playbackSession().activateClip(project.clips[1], project, false);
            QTRY_VERIFY(m_view->returnCard()->isVisible());
            QTest::mouseClick(
                m_view->returnCard(), Qt::LeftButton, {}, m_view->returnCard()->cardRect().center());
        } else if (way == QLatin1String("project result click")) {
            byMouse(results(QStringLiteral("Listening"), SearchResultList::Kind::projects));
        } else if (way == QLatin1String("project result Return")) {
            byKeys(results(QStringLiteral("Listening"), SearchResultList::Kind::projects));
        } else if (way == QLatin1String("clip result click")) {
            byMouse(results(QStringLiteral("See you"), SearchResultList::Kind::clips));
        } else if (way == QLatin1String("clip result Return")) {
            byKeys(results(QStringLiteral("See you"), SearchResultList::Kind::clips));
        } else if (way == QLatin1String("Back, then a card")) {
            clickCard();
            QTRY_COMPARE(m_view->shownPage(), DetailPage::project);
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : m_view.get(),
                Qt::Key_BracketLeft, Qt::ControlModifier);
            QTRY_COMPARE(m_view->shownPage(), DetailPage::library);
            clickCard();
        } else if (way == QLatin1String("Usage, Settings, Escape, Home, then a card")) {
            sidebar->rowTitled(QStringLiteral("Usage"))->activate();
            sidebar->rowTitled(QStringLiteral("Settings"))->activate();
            QTest::keyClick(m_view->window(), Qt::Key_Escape);
            sidebar->rowTitled(QStringLiteral("Home"))->activate();
            clickCard();
        }
        if (QTest::currentTestFailed())
            return;

        QTRY_COMPARE(m_view->shownPage(), DetailPage::project);
        auto* study = qobject_cast<ProjectDetailsView*>(m_view->currentPage());
        QVERIFY(study);
        ClipListView* list = study->contentsPanel()->listView();
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(list));
        ClipListModel* model = study->contentsPanel()->model();
        QTRY_VERIFY(list->currentIndex().isValid());
        if (model->selectedRow() >= 0)
            QTRY_COMPARE(list->currentIndex().row(), model->selectedRow());
        QVERIFY(list->showsFocusRing());
        // The next key works the list.
        const int row = list->currentIndex().row();
        QTest::keyClick(QApplication::focusWidget(), row == ClipListModel::firstClipRow + 1 ? Qt::Key_Up : Qt::Key_Down);
        QVERIFY(list->currentIndex().row() != row);
        m_view->playbackSession().playback().pause();
    }

    // While a project plays, each pass it counts changes the store: the search results stay as
    // the learner walks them, the keyboard on the row walked to with its ring, and Return opens
    // that result (not the playing project, whose card is the next Tab stop).
    void theResultsAreWalkedWhileAProjectPlays()
    {
        const QUuid playing = projectWithClips(QStringLiteral("Alpha"));
        QVERIFY(!playing.isNull());
        m_store->createProject(QStringLiteral("Beta"));
        m_store->createProject(QStringLiteral("Gamma"));
        makeView();
        QVERIFY(QTest::qWaitForWindowActive(m_view.get()));
        const ClipProject project = *m_store->project(playing);
        m_view->playbackSession().activateClip(project.clips[0], project, true);
        auto* sidebar = qobject_cast<LibrarySidebar*>(m_view->sidebar());
        sidebar->rowTitled(QStringLiteral("Search"))->activate();
        m_view->setSearchText(QStringLiteral("a"));
        SearchResultList* list = nullptr;
        QTRY_VERIFY((list = resultList(SearchResultList::Kind::projects)) && list->rowCount() == 3);
        QTRY_VERIFY(m_view->returnCard()->isVisible());
        for (int i = 0; i < 20 && !qobject_cast<SearchResultList*>(QApplication::focusWidget()); ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(list));
        const QPointer<SearchResultList> shownFirst(list);
        const auto walkedTo = [&](int row) {
            auto* focused = qobject_cast<SearchResultList*>(QApplication::focusWidget());
            return focused && focused->kind() == SearchResultList::Kind::projects && focused->currentRow() == row
                && focused->showsFocusRing();
        };
        QTest::keyClick(list, Qt::Key_Down);
        QVERIFY(walkedTo(1));
        // Passes are counted as they end (the clip lasts three seconds).
        const auto passes = [&] { return m_store->project(playing)->clips[0].loopCount; };
        QVERIFY2(QTest::qWaitFor([&] { return passes() >= 1; }, 30000), "no pass was counted");
        QApplication::processEvents();
        QVERIFY2(walkedTo(1), qPrintable(QDebug::toString(QApplication::focusWidget())));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
        QVERIFY(walkedTo(2));
        QVERIFY2(QTest::qWaitFor([&] { return passes() >= 2; }, 30000), "no second pass was counted");
        QApplication::processEvents();
        QVERIFY2(walkedTo(2), qPrintable(QDebug::toString(QApplication::focusWidget())));
        // A change the rows show (a tag for the playing project) builds them again, the keyboard
        // on the same row.
        m_store->updateProjectTags(playing, { QStringLiteral("news") });
        QVERIFY2(walkedTo(2), qPrintable(QDebug::toString(QApplication::focusWidget())));
        auto* focused = qobject_cast<SearchResultList*>(QApplication::focusWidget());
        QVERIFY(focused != shownFirst.data());
        const QString chosen = focused->rowName(2).section(QLatin1Char('\n'), 0, 0);
        QTest::keyClick(focused, Qt::Key_Return);
        QTRY_COMPARE(m_view->shownPage(), DetailPage::project);
        const auto opened = m_store->project(*m_view->navigation().selectedProjectID());
        QVERIFY(opened);
        QCOMPARE(opened->name, chosen);
        QVERIFY(opened->id != playing);
        m_view->playbackSession().playback().pause();
    }

    // The same on the library: each pass rebuilds the cards, and the keyboard stays on its
    // project's card with its ring (not on the return card, not nowhere).
    void theCardsKeepTheKeyboardWhileAProjectPlays()
    {
        const QUuid playing = projectWithClips(QStringLiteral("Alpha"));
        QVERIFY(!playing.isNull());
        m_store->createProject(QStringLiteral("Beta"));
        makeView();
        QVERIFY(QTest::qWaitForWindowActive(m_view.get()));
        const ClipProject project = *m_store->project(playing);
        m_view->playbackSession().activateClip(project.clips[0], project, true);
        QTRY_VERIFY(m_view->returnCard()->isVisible());
        const auto cards = [&] {
            auto* pane = qobject_cast<LibraryContentPane*>(m_view->currentPage());
            return pane ? pane->shelf()->cards() : QList<ProjectCard*>();
        };
        QTRY_COMPARE(cards().size(), 2);
        cards().last()->setFocus(Qt::TabFocusReason);
        const QString chosen = cards().last()->project().name;
        const auto passes = [&] { return m_store->project(playing)->clips[0].loopCount; };
        QVERIFY2(QTest::qWaitFor([&] { return passes() >= 1; }, 30000), "no pass was counted");
        QApplication::processEvents();
        auto* focused = qobject_cast<ProjectCard*>(QApplication::focusWidget());
        QVERIFY2(focused, qPrintable(QDebug::toString(QApplication::focusWidget())));
        QCOMPARE(focused->project().name, chosen);
        QTest::keyClick(focused, Qt::Key_Return);
        QTRY_COMPARE(m_view->shownPage(), DetailPage::project);
        QCOMPARE(m_store->project(*m_view->navigation().selectedProjectID())->name, chosen);
        m_view->playbackSession().playback().pause();
    }

    // A card's menu opened while a project plays stays open across the passes it counts (each
    // changes the store, and the playing project's card shows its first study), and its Delete
    // asks about its own project and deletes it.
    void aCardsMenuStaysOpenWhileAProjectPlays_data()
    {
        QTest::addColumn<bool>("playingCard");
        QTest::newRow("the playing project's card") << true;
        QTest::newRow("another project's card") << false;
    }
    void aCardsMenuStaysOpenWhileAProjectPlays()
    {
        QFETCH(bool, playingCard);
        const QUuid playing = projectWithClips(QStringLiteral("Alpha"));
        QVERIFY(!playing.isNull());
        const QUuid other = m_store->createProject(QStringLiteral("Beta"));
        makeView();
        QVERIFY(QTest::qWaitForWindowActive(m_view.get()));
        const ClipProject project = *m_store->project(playing);
        m_view->playbackSession().activateClip(project.clips[0], project, true);
        QTRY_VERIFY(m_view->returnCard()->isVisible());
        const QUuid target = playingCard ? playing : other;
        ProjectCard* card = nullptr;
        QTRY_VERIFY((card = cardOf(target)));
        // A secondary click on the card, as the learner opens it.
        const QPoint at = card->rect().center();
        QContextMenuEvent click(QContextMenuEvent::Mouse, at, card->mapToGlobal(at));
        QApplication::sendEvent(card, &click);
        const QPointer<QMenu> menu = card->contextMenu()->currentMenu();
        QVERIFY(menu && menu->isVisible());
        const auto passes = [&] { return m_store->project(playing)->clips[0].loopCount; };
        const int before = passes();
        QVERIFY2(QTest::qWaitFor([&] { return passes() >= before + 2; }, test::mustHappenWithin(30000)),
            "two passes were not counted");
        QApplication::processEvents();
        QVERIFY2(menu && menu->isVisible(), "the menu closed");
        deleteThroughMenu(menu, target);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(m_store->project(playingCard ? other : playing));
        m_view->playbackSession().playback().pause();
    }

    // Every way to the search page puts the keyboard in its field while a project plays, not only
    // the first: typed letters search at once.
    void theSearchRowPutsTheKeyboardInTheField_data()
    {
        QTest::addColumn<QString>("way");
        for (const char* way :
            { "row click from the library", "row by keys from the library", "row click from a project",
                "row click from usage", "row click from a tag page", "row click on the search page" })
            QTest::newRow(way) << QString::fromLatin1(way);
    }
    void theSearchRowPutsTheKeyboardInTheField()
    {
        QFETCH(QString, way);
        const QUuid playing = projectWithClips(QStringLiteral("Alpha"));
        QVERIFY(!playing.isNull());
        m_store->updateProjectTags(playing, { QStringLiteral("news") });
        makeView();
        QVERIFY(QTest::qWaitForWindowActive(m_view.get()));
        const ClipProject project = *m_store->project(playing);
        m_view->playbackSession().activateClip(project.clips[0], project, true);
        QTRY_VERIFY(m_view->returnCard()->isVisible());
        auto* sidebar = qobject_cast<LibrarySidebar*>(m_view->sidebar());
        LumaroSidebarRow* searchRow = sidebar->rowTitled(QStringLiteral("Search"));
        QVERIFY(searchRow);
        const auto clickRow
            = [&](LumaroSidebarRow* row) { QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center()); };
        // The page was shown before (its first showing focuses the field by itself).
        clickRow(searchRow);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(m_view->searchField()->lineEdit()));
        QTest::keyClick(m_view->window(), Qt::Key_Escape);
        QCOMPARE(m_view->shownPage(), DetailPage::library);
        if (way == QLatin1String("row click from a project"))
            m_view->open(playing, std::nullopt, ReturnDestination::library);
        else if (way == QLatin1String("row click from usage"))
            clickRow(sidebar->rowTitled(QStringLiteral("Usage")));
        else if (way == QLatin1String("row click from a tag page"))
            m_view->openSearchTag(QStringLiteral("news"));
        else if (way == QLatin1String("row click on the search page"))
            clickRow(searchRow);
        if (way == QLatin1String("row by keys from the library")) {
            searchRow->setFocus(Qt::TabFocusReason);
            QTest::keyClick(searchRow, Qt::Key_Return);
        } else {
            clickRow(searchRow);
        }
        QCOMPARE(m_view->shownPage(), DetailPage::search);
        QApplication::processEvents();
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(m_view->searchField()->lineEdit()));
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("alp"));
        QCOMPARE(m_view->navigation().librarySearchText, QStringLiteral("alp"));
        SearchResultList* list = nullptr;
        QTRY_VERIFY((list = resultList(SearchResultList::Kind::projects)));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(m_view->searchField()->lineEdit()));
        m_view->playbackSession().playback().pause();
    }

    // Back from a project puts the keyboard on the card or result the learner left it by, ring
    // shown: the next Tab goes on from there.
    void backPutsTheKeyboardOnTheProjectLeft_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("back");
        for (const char* back : { "back arrow", "Escape", "Ctrl+[" }) {
            for (const char* from : { "card", "project result", "clip result" })
                QTest::addRow("%s, %s", from, back) << QString::fromLatin1(from) << QString::fromLatin1(back);
        }
    }
    void backPutsTheKeyboardOnTheProjectLeft()
    {
        QFETCH(QString, from);
        QFETCH(QString, back);
        const QUuid id = projectWithClips(QStringLiteral("Listening"));
        QVERIFY(!id.isNull());
        for (int i = 0; i < 9; ++i)
            m_store->createProject(QStringLiteral("Other %1").arg(i));
        makeView();
        QVERIFY(QTest::qWaitForWindowActive(m_view.get()));
        const ClipEntry clip = m_store->project(id)->clips[1];
        SearchResultList* list = nullptr;
        int row = 0;
        if (from == QLatin1String("card")) {
            ProjectCard* card = nullptr;
            QTRY_VERIFY((card = cardOf(id)));
            QTest::mouseClick(card, Qt::LeftButton, {}, card->rect().center());
        } else {
            m_view->presentSearch();
            const bool clips = from == QLatin1String("clip result");
            m_view->setSearchText(clips ? QStringLiteral("See you") : QStringLiteral("Listening"));
            const auto kind = clips ? SearchResultList::Kind::clips : SearchResultList::Kind::projects;
            QTRY_VERIFY((list = resultList(kind)));
            QTest::mouseClick(list, Qt::LeftButton, {}, list->rowRect(row).center());
        }
        QTRY_COMPARE(m_view->shownPage(), DetailPage::project);
        if (back == QLatin1String("back arrow")) {
            LumaroBackHoverIconButton* arrow = nullptr;
            for (auto* button : m_view->findChildren<LumaroBackHoverIconButton*>())
                arrow = button->isVisible() && button->accessibleName() == QStringLiteral("Library") ? button : arrow;
            QVERIFY(arrow);
            QTest::mouseClick(arrow, Qt::LeftButton, {}, arrow->rect().center());
        } else {
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : m_view.get(),
                back == QLatin1String("Escape") ? Qt::Key_Escape : Qt::Key_BracketLeft,
                back == QLatin1String("Escape") ? Qt::NoModifier : Qt::ControlModifier);
        }
        QTRY_VERIFY(m_view->shownPage() != DetailPage::project);
        QApplication::processEvents();
        if (from == QLatin1String("card")) {
            QCOMPARE(m_view->shownPage(), DetailPage::library);
            auto* card = qobject_cast<ProjectCard*>(QApplication::focusWidget());
            QVERIFY2(card, qPrintable(QDebug::toString(QApplication::focusWidget())));
            QCOMPARE(card->project().id, id);
        } else {
            QCOMPARE(m_view->shownPage(), DetailPage::search);
            auto* focused = qobject_cast<SearchResultList*>(QApplication::focusWidget());
            QVERIFY2(focused, qPrintable(QDebug::toString(QApplication::focusWidget())));
            QCOMPARE(focused->kind(),
                from == QLatin1String("clip result") ? SearchResultList::Kind::clips
                                                     : SearchResultList::Kind::projects);
            QCOMPARE(focused->currentRow(), row);
            QVERIFY(focused->showsFocusRing());
            if (focused->kind() == SearchResultList::Kind::clips)
                QVERIFY(focused->rowName(row).startsWith(clip.text));
        }
    }

    // Every list the player bar floats over scrolls the row the keyboard is on clear of the bar
    // and the return card above it, down to its last row.
    void theChosenRowStaysClearOfThePlayerBar_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<int>("height");
        QTest::newRow("search results, End") << "results" << 752;
        QTest::newRow("search results, End, short window") << "results" << 600;
        QTest::newRow("library, last card by Tab, short window") << "library" << 600;
    }
    // A clip loops behind search results: its position reports move the bar's playhead, which repaints only a strip
    // of the bar (what lies under the translucent bar with it), the pauses between passes only the bar; the rows
    // under it are drawn again, never laid out again.
    void positionReportsRepaintOnlyTheBar()
    {
        const QUuid playing = projectWithClips(QStringLiteral("Alpha"), 40);
        QVERIFY(!playing.isNull());
        makeView();
        QVERIFY(QTest::qWaitForWindowActive(m_view.get()));
        const ClipProject project = *m_store->project(playing);
        // Passes of a tenth of a second, a second apart: the bar reports the position and the pauses.
        m_view->playbackSession().activateClip(project.clips[0], project, true);
        QTRY_VERIFY(m_view->playerBar()->isVisible());
        m_view->presentSearch();
        m_view->setSearchText(QStringLiteral("Line"));
        SearchResultList* rows = nullptr;
        QTRY_VERIFY((rows = resultList(SearchResultList::Kind::clips)) && rows->rowCount() == 40);
        CompactPlaybackControls* bar = m_view->playerBar();
        // The rows under the bar are shown and laid out, and what the page does as it comes has ended:
        // its slide is over and no row is laid out again for a run of turns of the event loop (a busy
        // machine makes the turns slower, not fewer).
        QTRY_VERIFY(rows->rowsLaidOut() > 0);
        int seen = -1;
        int quietTurns = 0;
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         const int now = rows->rowsLaidOut();
                         const bool sliding
                             = !m_view->findChildren<QWidget*>(QStringLiteral("pageGhost")).isEmpty();
                         quietTurns = now == seen && !sliding ? quietTurns + 1 : 0;
                         seen = now;
                         return quietTurns >= 25;
                     },
                     test::mustHappenWithin()),
            "the rows were laid out again and again");
        struct Paints : QObject {
            QWidget* list = nullptr;
            QWidget* slider = nullptr;
            QList<QRect> listPaints; // in the window
            int sliderPaints = 0;
            bool eventFilter(QObject* watched, QEvent* event) override
            {
                if (event->type() == QEvent::Paint && watched == list)
                    for (const QRect& r : static_cast<QPaintEvent*>(event)->region())
                        listPaints << QRect(list->mapTo(list->window(), r.topLeft()), r.size());
                sliderPaints += event->type() == QEvent::Paint && watched == slider;
                return false;
            }
        } paints;
        paints.list = rows;
        paints.slider = bar->findChild<PlaybackTimelineSlider*>();
        QVERIFY(paints.slider);
        const int laidOut = rows->rowsLaidOut();
        qApp->installEventFilter(&paints);
        // Passes of a tenth of a second with their pauses: three, on an idle machine.
        QTest::qWait(3500);
        qApp->removeEventFilter(&paints);
        QVERIFY(paints.sliderPaints > 0); // the playhead moved
        const QRect barRect(bar->mapTo(m_view.get(), QPoint()), bar->size());
        for (const QRect& r : std::as_const(paints.listPaints))
            QVERIFY2(barRect.contains(r), qPrintable(text(r) + QStringLiteral(" outside the bar ") + text(barRect)));
        QCOMPARE(rows->rowsLaidOut(), laidOut);
    }

    void theChosenRowStaysClearOfThePlayerBar()
    {
        QFETCH(QString, list);
        QFETCH(int, height);
        const QUuid playing = projectWithClips(QStringLiteral("Alpha"));
        QVERIFY(!playing.isNull());
        if (list == QLatin1String("results"))
            QVERIFY(!projectWithClips(QStringLiteral("Many"), 40).isNull());
        else
            for (int i = 0; i < 11; ++i)
                m_store->createProject(QStringLiteral("Other %1").arg(i));
        makeView();
        m_view->resize(1128, height);
        QVERIFY(QTest::qWaitForWindowActive(m_view.get()));
        const ClipProject project = *m_store->project(playing);
        m_view->playbackSession().activateClip(project.clips[0], project, false);
        QTRY_VERIFY(m_view->returnCard()->isVisible() && m_view->playerBar()->isVisible());
        std::function<QRect()> chosen; // in the window
        QRect clear;
        if (list == QLatin1String("results")) {
            m_view->presentSearch();
            m_view->setSearchText(QStringLiteral("Line"));
            SearchResultList* rows = nullptr;
            QTRY_VERIFY((rows = resultList(SearchResultList::Kind::clips)) && rows->rowCount() == 40);
            rows->setFocus(Qt::TabFocusReason);
            QTest::keyClick(rows, Qt::Key_End);
            QApplication::processEvents();
            QCOMPARE(rows->currentRow(), 39);
            chosen = [&, rows] {
                const QRect r = rows->rowRect(39);
                return QRect(rows->mapTo(m_view.get(), r.topLeft()), r.size());
            };
            auto* scroll = qobject_cast<SearchResultsPage*>(m_view->currentPage())->scrollArea();
            clear = QRect(scroll->viewport()->mapTo(m_view.get(), QPoint()), scroll->viewport()->size());
        } else {
            QList<ProjectCard*> cards;
            QTRY_COMPARE(
                (cards = qobject_cast<LibraryContentPane*>(m_view->currentPage())->shelf()->cards()).size(), 12);
            // The page makes room below its last cards for the bar and the card that came.
            const auto roomBelow = [&] {
                auto* pane = qobject_cast<LibraryContentPane*>(m_view->currentPage());
                QWidget* content = pane->scrollArea()->widget();
                return content->height() - cards.last()->mapTo(content, QPoint()).y() - cards.last()->height()
                    >= pane->bottomInset();
            };
            QTRY_VERIFY(roomBelow());
            cards.first()->setFocus(Qt::TabFocusReason);
            for (int i = 0; i < 40 && QApplication::focusWidget() != cards.last(); ++i)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(cards.last()));
            QApplication::processEvents();
            ProjectCard* last = cards.last();
            chosen = [&, last] { return QRect(last->mapTo(m_view.get(), QPoint()), last->size()); };
            auto* pane = qobject_cast<LibraryContentPane*>(m_view->currentPage());
            QScrollArea* scroll = pane->scrollArea();
            clear = QRect(scroll->viewport()->mapTo(m_view.get(), QPoint()), scroll->viewport()->size());
        }
        // Below the toolbar (52 high), above the return card's drawn card (the bar lies under it).
        GlobalPlaybackReturnCard* card = m_view->returnCard();
        clear.setTop(clear.top() + 52);
        clear.setBottom(card->mapTo(m_view.get(), card->cardRect().topLeft()).y() - 1);
        QVERIFY2(QTest::qWaitFor([&] { return clear.contains(chosen()); }, test::mustHappenWithin()),
            qPrintable(QStringLiteral("row %1..%2, clear %3..%4")
                           .arg(chosen().top())
                           .arg(chosen().bottom())
                           .arg(clear.top())
                           .arg(clear.bottom())));
        m_view->playbackSession().playback().pause();
    }

    // One thing at a time reports the focus to a screen reader: the results row the keyboard is on
    // (not its list beside it), then, once Tab leaves for the return card, the card alone. A reader
    // keeps the states it has read, and on the next focus the platform's bridge tells only the
    // object it named last (the row) that it lost the focus: a list that had said "focused" too
    // went on saying it beside the card.
    void aScreenReaderHearsOneFocusAtATime()
    {
        const QUuid playing = projectWithClips(QStringLiteral("Alpha"));
        QVERIFY(!playing.isNull());
        makeView();
        QVERIFY(QTest::qWaitForWindowActive(m_view.get()));
        const ClipProject project = *m_store->project(playing);
        m_view->playbackSession().activateClip(project.clips[0], project, false);
        m_view->presentSearch();
        m_view->setSearchText(QStringLiteral("Alpha"));
        SearchResultList* list = nullptr;
        // The clips, the page's last list: the card is the next Tab stop.
        QTRY_VERIFY((list = resultList(SearchResultList::Kind::clips)) && list->rowCount() == 2);
        QTRY_VERIFY(m_view->returnCard()->isVisible());
        QAccessibleInterface* window = QAccessible::queryAccessibleInterface(m_view.get());
        QAccessibleInterface* rows = QAccessible::queryAccessibleInterface(list);

        list->setFocus(Qt::TabFocusReason);
        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(focusedNames(window), QStringList { rows->child(1)->text(QAccessible::Name) });
        QCOMPARE(rows->focusChild(), rows->child(1));
        QTest::keyClick(list, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(m_view->returnCard()));
        QCOMPARE(focusedNames(window),
            QStringList { QAccessible::queryAccessibleInterface(m_view->returnCard())->text(QAccessible::Name) });
    }

    // The study screen by Tab: the toolbar's back item, the contents panel's top row beside it
    // (Caption Editor, Edit Project), the study panel in the centre, then the clip list on the
    // right; the floating bar comes last.
    void studyScreenTabGoesAcrossThenDown()
    {
        const QUuid id = projectWithClips(QStringLiteral("Listening"));
        ProjectDetailsView* page = openStudyScreen(id);
        QVERIFY(page);
        QTRY_VERIFY(page->contentsPanel()->listView()->isVisible());
        QApplication::processEvents();
        // Controls built after the page join the chain's end; a Tab puts them in their place.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : m_view.get(), Qt::Key_Tab);
        const QList<QWidget*> stops = a11ytest::tabStops(m_view.get());
        const auto indexOf = [&](QWidget* w) { return stops.indexOf(w); };
        const auto firstIn = [&](QWidget* area) {
            for (qsizetype i = 0; i < stops.size(); ++i)
                if (area->isAncestorOf(stops[i]))
                    return i;
            return qsizetype(-1);
        };
        const auto lastIn = [&](QWidget* area) {
            for (qsizetype i = stops.size() - 1; i >= 0; --i)
                if (area->isAncestorOf(stops[i]))
                    return i;
            return qsizetype(-1);
        };
        QWidget* back = nullptr; // the toolbar's, not the contents panel's buttons of that kind
        for (auto* button : m_view->findChildren<LumaroBackHoverIconButton*>())
            if (!page->isAncestorOf(button))
                back = button;
        ClipListPanel* contents = page->contentsPanel();
        QVERIFY(back && indexOf(back) >= 0);
        QVERIFY(firstIn(page->studyPanel()) >= 0);
        QVERIFY(indexOf(back) < indexOf(contents->captionEditorButton()));
        QVERIFY(indexOf(contents->captionEditorButton()) < indexOf(contents->editProjectButton()));
        QVERIFY(indexOf(contents->editProjectButton()) < firstIn(page->studyPanel()));
        QVERIFY2(lastIn(page->studyPanel()) < indexOf(contents->listView()),
            qPrintable(QDebug::toString(stops)));
        // The keys walk the same way: from Edit Project into the centre, from the centre's last
        // control into the list.
        contents->editProjectButton()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(contents->editProjectButton(), Qt::Key_Tab);
        QVERIFY(page->studyPanel()->isAncestorOf(QApplication::focusWidget()));
        stops[lastIn(page->studyPanel())]->setFocus(Qt::TabFocusReason);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(contents->listView()));
    }

    // Reached by Tab, a control low on the study screen is scrolled into the part of the page the
    // player bar leaves clear, its focus ring whole: Regenerate under a stored analysis, and the
    // last word's pronunciation button.
    void tabbedControlsStayClearOfThePlayerBar_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("height");
        QTest::newRow("Regenerate") << "Regenerate" << 620;
        QTest::newRow("last pronunciation") << "last pronunciation" << 620;
        QTest::newRow("Regenerate, tall window") << "Regenerate" << 900;
        QTest::newRow("clip row reached by arrows") << "clip row" << 620;
    }
    void tabbedControlsStayClearOfThePlayerBar()
    {
        QFETCH(QString, control);
        QFETCH(int, height);
        studytest::World w;
        QStringList lines { QStringLiteral("Good evening, everyone, and welcome back."),
            QStringLiteral("See you soon.") };
        if (control == "clip row")
            for (int i = 0; i < 24; ++i)
                lines << QStringLiteral("Line %1.").arg(i + 3);
        const QUuid id = w.project(lines);
        w.addWordsProvider();
        QJsonArray items;
        for (const char* word : { "evening", "everyone", "welcome", "back", "good", "and" })
            items.append(studytest::learningItem(QString::fromLatin1(word)));
        w.server.setFallback(CannedResponse::json(200, studytest::chatAnswer(items)));
        const ClipEntry clip = w.store->project(id)->clips.first();
        auto done = awaitTask(w.store->generateAnalysis(clip.id, id, std::nullopt, LumaroLanguage::english));
        QVERIFY(done.finished && done.value && *done.value);

        test::StillContentView view(w.store.get(), &w.defaults, &w.players);
        view.resize(1128, height);
        view.show();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        view.open(id, ProjectClipSelectionRequest(id, clip.id), ReturnDestination::library);
        auto* page = qobject_cast<ProjectDetailsView*>(view.currentPage());
        QVERIFY(page);
        StudyPlaybackPanel* panel = page->studyPanel();
        QTRY_VERIFY(panel->statusButton() && panel->statusButton()->text() == QStringLiteral("Regenerate"));
        QTRY_VERIFY(view.playerBar()->isVisible());
        QWidget* target = panel->statusButton();
        if (control == "last pronunciation") {
            const auto buttons = panel->findChildren<LearningPronunciationButton*>();
            QVERIFY(!buttons.isEmpty());
            target = *std::max_element(buttons.begin(), buttons.end(),
                [&](QWidget* a, QWidget* b) { return a->mapTo(panel, QPoint()).y() < b->mapTo(panel, QPoint()).y(); });
        }
        QAbstractItemView* list = page->contentsPanel()->listView();
        if (control == "clip row")
            target = list;
        // From the top of the page, Tab after Tab as the learner goes.
        page->contentsPanel()->editProjectButton()->setFocus(Qt::TabFocusReason);
        for (int i = 0; i < 40 && QApplication::focusWidget() != target; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), target);
        QRect row; // in the list's viewport
        if (control == "clip row") {
            // Down the list until the row with the focus is the lowest one in its view.
            for (int i = 0; i < 40; ++i) {
                QTest::keyClick(list, Qt::Key_Down);
                QApplication::processEvents();
                row = list->visualRect(list->currentIndex());
                if (row.bottom() > list->viewport()->height() - 3 * row.height())
                    break;
            }
            QVERIFY(list->currentIndex().row() < list->model()->rowCount() - 3);
        }

        // The clear part: below the top of the panel's view, above the bar's drawn capsule.
        QWidget* viewport = control == "clip row" ? list->viewport() : panel->scrollArea()->viewport();
        const int clearTop = viewport->mapTo(&view, QPoint()).y();
        const int capsuleTop = view.playerBar()->geometry().center().y() - CompactPlaybackControls::barHeight / 2;
        const auto ring = [&] {
            // The control (or the focused row) and its ring around it.
            if (control == "clip row") {
                const QRect r = list->visualRect(list->currentIndex());
                return QRect(list->viewport()->mapTo(&view, r.topLeft()), r.size()).adjusted(-3, -3, 3, 3);
            }
            return QRect(target->mapTo(&view, QPoint()), target->size()).adjusted(-3, -3, 3, 3);
        };
        const auto clear = [&] { return ring().top() >= clearTop && ring().bottom() < capsuleTop; };
        QVERIFY2(QTest::qWaitFor(clear, test::mustHappenWithin()),
            qPrintable(QStringLiteral("ring %1..%2, clear %3..%4")
                           .arg(ring().top())
                           .arg(ring().bottom())
                           .arg(clearTop)
                           .arg(capsuleTop)));
    }

    // Every control with a context menu opens it from the keyboard, on the control, whether a
    // project plays or not: Shift+F10 (a plain key press), the Menu key as a key press, and the
    // Menu key as the context request X11 makes of it. A card's Delete then removes its project.
    void contextMenuKeysOpenEveryMenu_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("playing");
        for (const char* control : { "card", "cover" })
            for (const char* key : { "Shift+F10", "Menu key", "Menu key request" })
                for (const bool playing : { false, true })
                    QTest::addRow("%s, %s, %s", control, key, playing ? "playing" : "nothing plays")
                        << QString::fromLatin1(control) << QString::fromLatin1(key) << playing;
    }
    void contextMenuKeysOpenEveryMenu()
    {
        QFETCH(QString, control);
        QFETCH(QString, key);
        QFETCH(bool, playing);
        const QUuid loop = projectWithClips(QStringLiteral("Alpha"));
        QVERIFY(!loop.isNull());
        const QUuid target = m_store->createProject(QStringLiteral("Beta"));
        makeView();
        QVERIFY(QTest::qWaitForWindowActive(m_view.get()));
        if (playing) {
            const ClipProject project = *m_store->project(loop);
            m_view->playbackSession().activateClip(project.clips[0], project, true);
            QTRY_VERIFY(m_view->returnCard()->isVisible());
        }
        QWidget* focus = nullptr;
        if (control == QLatin1String("card")) {
            ProjectCard* card = nullptr;
            QTRY_VERIFY((card = cardOf(target)));
            focus = card;
        } else {
            m_view->beginEditingProject(target, ContentView::EditorMode::edit);
            QDialog* sheet = m_view->projectEditor();
            QVERIFY(sheet);
            QTRY_VERIFY(sheet->isVisible());
            sheet->activateWindow();
            QTRY_VERIFY(sheet->isActiveWindow());
            focus = sheet->findChild<ProjectCoverEditor*>();
        }
        QVERIFY(focus);
        focus->setFocus(Qt::TabFocusReason);
        QCOMPARE(QApplication::focusWidget(), focus);
        QVERIFY(!shownMenu());
        if (key == QLatin1String("Shift+F10")) {
            QTest::keyClick(focus, Qt::Key_F10, Qt::ShiftModifier);
        } else if (key == QLatin1String("Menu key")) {
            QTest::keyClick(focus, Qt::Key_Menu);
        } else {
            const QPoint centre = focus->rect().center();
            QContextMenuEvent request(QContextMenuEvent::Keyboard, centre, focus->mapToGlobal(centre));
            QApplication::sendEvent(focus, &request);
        }
        const QPointer<QMenu> menu = shownMenu();
        QVERIFY2(menu, "no menu opened");
        // On the control, not where the pointer rests: the menu starts on it.
        const QRect at(focus->mapToGlobal(QPoint()), focus->size());
        QVERIFY2(at.adjusted(-24, -24, 0, 0).contains(menu->geometry().topLeft()) && at.intersects(menu->geometry()),
            qPrintable(text(menu->geometry()) + QStringLiteral(" beside ") + text(at)));
        QStringList titles;
        for (auto* row : menu->findChildren<LumaroContextMenuItemView*>())
            titles << row->title();
        if (control == QLatin1String("cover")) {
            QCOMPARE(titles.first(), QStringLiteral("Choose Cover"));
            menu->close();
            m_view->projectEditor()->close();
        } else {
            QCOMPARE(
                titles, (QStringList { QStringLiteral("Open"), QStringLiteral("Edit"), QStringLiteral("Delete") }));
            deleteThroughMenu(menu, target);
            if (QTest::currentTestFailed())
                return;
            QVERIFY(m_store->project(loop));
        }
        m_view->playbackSession().playback().pause();
    }

    // The row or card with the keyboard is never under what floats over the window (the player
    // bar's capsule, the return card above it), whatever the width: below 900 the bar reaches into
    // the clip list's column, and at 1128 x 752 the library's second row lies under the card.
    void focusedRowsAndCardsStayClearOfWhatCovers_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        const QList<std::pair<int, int>> sizes { { 860, 660 }, { 1128, 752 }, { 2560, 900 } };
        for (const auto& [width, height] : sizes) {
            for (const char* what : { "clip rows, this project plays", "clip rows, another project plays",
                     "cards by Tab", "card left by Back" })
                QTest::addRow("%s, %dx%d", what, width, height) << QString::fromLatin1(what) << width << height;
        }
    }
    void focusedRowsAndCardsStayClearOfWhatCovers()
    {
        QFETCH(QString, what);
        QFETCH(int, width);
        QFETCH(int, height);
        const bool rows = what.startsWith(QLatin1String("clip rows"));
        const QUuid many = projectWithClips(QStringLiteral("Many"), 40);
        QVERIFY(!many.isNull());
        const QUuid other
            = rows && what.contains(QLatin1String("another")) ? projectWithClips(QStringLiteral("Alpha")) : many;
        QVERIFY(!other.isNull());
        if (!rows)
            for (int i = 0; i < 23; ++i)
                m_store->createProject(QStringLiteral("Other %1").arg(i));
        makeView();
        m_view->resize(width, height);
        QVERIFY(QTest::qWaitForWindowActive(m_view.get()));
        const ClipProject playing = *m_store->project(other);
        m_view->playbackSession().activateClip(playing.clips[0], playing, true);
        QTRY_VERIFY(m_view->playerBar()->isVisible() || m_view->returnCard()->isVisible());
        const auto inView
            = [&](QWidget* w, const QRect& r) { return QRect(w->mapTo(m_view.get(), r.topLeft()), r.size()); };
        // What floats over the window now, as drawn, and the fades at the bottom of lists and pages that
        // wash out what lies under them.
        const auto covers = [&] {
            QList<QRect> shown;
            if (m_view->playerBar()->isVisible())
                shown << inView(m_view->playerBar(), m_view->playerBar()->capsuleRect().toAlignedRect());
            if (m_view->returnCard()->isVisible())
                shown << inView(m_view->returnCard(), m_view->returnCard()->cardRect());
            for (auto* fade : m_view->findChildren<LumaroForegroundScrim*>())
                if (fade->edge() == ScrimEdge::bottom && fade->isVisibleTo(m_view.get()))
                    shown << inView(fade, fade->rect());
            return shown;
        };
        const auto clear = [&](const QRect& r) {
            const QList<QRect> over = covers();
            return std::none_of(over.begin(), over.end(), [&](const QRect& c) { return c.intersects(r); });
        };
        const auto describe = [&](const QRect& r) {
            QString message = text(r) + QStringLiteral(" under");
            for (const QRect& c : covers())
                message += QLatin1Char(' ') + text(c);
            return message;
        };

        if (rows) {
            m_view->open(many, std::nullopt, ReturnDestination::library);
            auto* study = qobject_cast<ProjectDetailsView*>(m_view->currentPage());
            QVERIFY(study);
            ClipListView* list = study->contentsPanel()->listView();
            QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(list));
            QTRY_VERIFY(list->currentIndex().isValid());
            QVERIFY(!covers().isEmpty());
            // Down to the last row, each one with its ring clear of the bar and the card.
            for (int step = 0; step < 45; ++step) {
                QTest::keyClick(list, Qt::Key_Down);
                QApplication::processEvents();
                const QModelIndex current = list->currentIndex();
                QRect row = list->visualRect(current);
                if (ClipListDelegate::isLastRow(current))
                    row.setHeight(row.height() - ClipListDelegate::roomUnderList);
                const QRect ring = inView(list->viewport(), row).adjusted(-3, -3, 3, 3);
                QVERIFY2(clear(ring), qPrintable(QStringLiteral("row %1: ").arg(current.row()) + describe(ring)));
                QVERIFY2(inView(list->viewport(), list->viewport()->rect()).contains(inView(list->viewport(), row)),
                    qPrintable(QStringLiteral("row %1 is not shown whole").arg(current.row())));
            }
            QCOMPARE(list->currentIndex().row(), list->model()->rowCount() - 1);
        } else {
            QList<ProjectCard*> cards;
            QTRY_COMPARE(
                (cards = qobject_cast<LibraryContentPane*>(m_view->currentPage())->shelf()->cards()).size(), 24);
            const auto check = [&](ProjectCard* card) {
                const auto ring = [&] { return inView(card, card->rect()).adjusted(-3, -3, 3, 3); };
                QVERIFY2(QTest::qWaitFor([&] { return clear(ring()); }, test::mustHappenWithin()),
                    qPrintable(card->project().name + QStringLiteral(": ") + describe(ring())));
            };
            // The first card of the second row, as on the window the learner saw.
            const int columns = ProjectShelfSection::columnCount(cards.first()->parentWidget()->width());
            QVERIFY(columns < 24);
            if (what == QLatin1String("card left by Back")) {
                const QUuid left = cards[columns]->project().id;
                m_view->open(left, std::nullopt, ReturnDestination::library);
                QTRY_COMPARE(m_view->shownPage(), DetailPage::project);
                m_view->studyScreenBack();
                QTRY_COMPARE(m_view->shownPage(), DetailPage::library);
                auto* card = qobject_cast<ProjectCard*>(QApplication::focusWidget());
                QVERIFY2(card, qPrintable(QDebug::toString(QApplication::focusWidget())));
                QCOMPARE(card->project().id, left);
                check(card);
            } else {
                cards.first()->setFocus(Qt::TabFocusReason);
                for (ProjectCard* card : cards) {
                    if (QApplication::focusWidget() != card)
                        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(card));
                    check(card);
                    if (QTest::currentTestFailed())
                        break;
                }
            }
        }
        m_view->playbackSession().playback().pause();
    }

    // Every sidebar row that has the keyboard (Tab, and the arrows among the tags) lies clear of the
    // player bar, at every width; when the keyboard leaves for the page (a click on Home after
    // Settings had it), the sidebar goes back to where it rests, its first row shown.
    void sidebarRowsStayClearOfThePlayerBar_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        for (const auto& [width, height] : QList<std::pair<int, int>> { { 860, 600 }, { 860, 760 }, { 1128, 600 } })
            QTest::addRow("%dx%d", width, height) << width << height;
    }
    void sidebarRowsStayClearOfThePlayerBar()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        const QUuid id = projectWithClips(QStringLiteral("Listening"));
        QVERIFY(!id.isNull());
        QStringList tags;
        for (int i = 0; i < 10; ++i)
            tags << QStringLiteral("tag %1").arg(i);
        m_store->updateProjectTags(id, tags);
        makeView();
        m_view->resize(width, height);
        QVERIFY(QTest::qWaitForWindowActive(m_view.get()));
        const ClipProject playing = *m_store->project(id);
        m_view->playbackSession().activateClip(playing.clips[0], playing, true);
        QTRY_VERIFY(m_view->playerBar()->isVisible());
        LibrarySidebar* sidebar = m_view->sidebar();
        QWidget* viewport = sidebar->findChild<QScrollArea*>()->viewport();
        const auto inView
            = [&](QWidget* w, const QRect& r) { return QRect(w->mapTo(m_view.get(), r.topLeft()), r.size()); };
        const QRect bar = inView(m_view->playerBar(), m_view->playerBar()->capsuleRect().toAlignedRect());
        const auto checkClear = [&](const QRect& part, const QString& what) {
            const QRect ring = part.adjusted(-3, -3, 3, 3);
            QVERIFY2(!ring.intersects(bar) && inView(viewport, viewport->rect()).contains(part),
                qPrintable(QStringLiteral("%1: %2 bar %3 sidebar %4")
                               .arg(what, text(ring), text(bar), text(inView(viewport, viewport->rect())))));
        };
        LumaroSidebarRow* settings = sidebar->rowTitled(QStringLiteral("Settings"));
        QVERIFY(settings);
        sidebar->rows().first()->setFocus(Qt::TabFocusReason);
        for (int stop = 0; stop < 20; ++stop) {
            QVERIFY(sidebar->isAncestorOf(QApplication::focusWidget()));
            QWidget* focus = QApplication::focusWidget();
            if (focus == sidebar->tagList()) {
                for (int row = 0; row < tags.size(); ++row) {
                    QApplication::processEvents();
                    checkClear(inView(focus, sidebar->tagList()->rowRect(sidebar->tagList()->focusedRow())),
                        QStringLiteral("tag %1").arg(row));
                    QTest::keyClick(focus, Qt::Key_Down);
                }
            } else {
                QApplication::processEvents();
                checkClear(inView(focus, focus->rect()), focus->accessibleName() + QDebug::toString(focus));
            }
            if (QTest::currentTestFailed() || focus == settings)
                break;
            QTest::keyClick(focus, Qt::Key_Tab);
        }
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(settings));
        // Settings has the keyboard; a click on Home gives it to the page and brings the first rows
        // back.
        LumaroSidebarRow* home = sidebar->rowTitled(QStringLiteral("Home"));
        QTest::mouseClick(home, Qt::LeftButton, {}, home->rect().center());
        QTRY_VERIFY(!sidebar->isAncestorOf(QApplication::focusWidget()));
        QTRY_COMPARE(sidebar->rows().first()->mapTo(viewport, QPoint()).y() >= 0, true);
        m_view->playbackSession().playback().pause();
    }

    // What a screen reader is told of where a card or a clip row lies is where it shows: the centre
    // of a card in the second row is on the card, not on the player bar over its lower half, and the
    // last clip row is as high as the row, without the room under it.
    void accessibleBoxesAreWhereThingsShow_data()
    {
        QTest::addColumn<bool>("cards");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        // Heights where the bar lies over the middle of the second row of cards.
        for (const auto& [width, height] : QList<std::pair<int, int>> { { 860, 700 }, { 1128, 700 } }) {
            QTest::addRow("cards, %dx%d", width, height) << true << width << height;
            QTest::addRow("last clip row, %dx%d", width, height) << false << width << height;
        }
    }
    void accessibleBoxesAreWhereThingsShow()
    {
        QFETCH(bool, cards);
        QFETCH(int, width);
        QFETCH(int, height);
        const QUuid many = projectWithClips(QStringLiteral("Many"), 40);
        QVERIFY(!many.isNull());
        for (int i = 0; cards && i < 11; ++i)
            m_store->createProject(QStringLiteral("Other %1").arg(i));
        makeView();
        m_view->resize(width, height);
        QVERIFY(QTest::qWaitForWindowActive(m_view.get()));
        const ClipProject playing = *m_store->project(many);
        m_view->playbackSession().activateClip(playing.clips[0], playing, true);
        QTRY_VERIFY(m_view->playerBar()->isVisible());
        const QRect bar(m_view->playerBar()->mapToGlobal(m_view->playerBar()->capsuleRect().toAlignedRect().topLeft()),
            m_view->playerBar()->capsuleRect().toAlignedRect().size());
        const auto global = [](QWidget* w, const QRect& r) { return QRect(w->mapToGlobal(r.topLeft()), r.size()); };
        if (cards) {
            QList<ProjectCard*> shown;
            QTRY_COMPARE((shown = qobject_cast<LibraryContentPane*>(m_view->currentPage())->shelf()->cards()).size(), 12);
            QApplication::processEvents();
            int underTheBar = 0;
            for (ProjectCard* card : shown) {
                const QRect box = QAccessible::queryAccessibleInterface(card)->rect();
                const QRect whole = global(card, card->rect());
                underTheBar += whole.intersects(bar) && !bar.contains(whole);
                const QRect shownPart = global(card, card->visibleRegion().boundingRect());
                if (!shownPart.isEmpty() && !bar.contains(shownPart)) {
                    QVERIFY2(shownPart.contains(box.center()) && !bar.contains(box.center()),
                        qPrintable(card->project().name + QStringLiteral(": ") + text(box) + QStringLiteral(" bar ") + text(bar)));
                }
            }
            QVERIFY2(underTheBar > 0, "no card lies partly under the bar: the case is not shown");
        } else {
            m_view->open(many, std::nullopt, ReturnDestination::library);
            auto* study = qobject_cast<ProjectDetailsView*>(m_view->currentPage());
            QVERIFY(study);
            ClipListView* list = study->contentsPanel()->listView();
            QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(list));
            QTest::keyClick(list, Qt::Key_End);
            QApplication::processEvents();
            const QModelIndex last = list->currentIndex();
            QVERIFY(ClipListDelegate::isLastRow(last));
            QRect row = list->visualRect(last);
            row.setHeight(row.height() - ClipListDelegate::roomUnderList);
            QAccessibleInterface* rows = QAccessible::queryAccessibleInterface(list);
            const QRect box = rows->child(list->accessibleChildOfRow(last.row()))->rect();
            QCOMPARE(box, global(list->viewport(), row));
            QVERIFY(!bar.contains(box.center()));
        }
        m_view->playbackSession().playback().pause();
    }

    // A screen reader hears "Now Playing" of the one row whose clip plays: not of the row chosen in
    // a project opened while another loops, nor in one whose media was removed, nor while paused.
    void onlyThePlayingClipIsNowPlaying_data()
    {
        QTest::addColumn<QString>("opened");
        QTest::addColumn<bool>("nowPlaying");
        QTest::newRow("another project plays") << "another project" << false;
        QTest::newRow("no media, another project plays") << "no media" << false;
        QTest::newRow("this clip plays") << "this clip" << true;
        QTest::newRow("this clip paused") << "this clip, paused" << false;
    }
    void onlyThePlayingClipIsNowPlaying()
    {
        QFETCH(QString, opened);
        QFETCH(bool, nowPlaying);
        const QUuid loop = projectWithClips(QStringLiteral("Alpha"));
        const QUuid second = projectWithClips(QStringLiteral("Beta"));
        QVERIFY(!loop.isNull() && !second.isNull());
        if (opened == QLatin1String("no media"))
            m_store->removeMedia(second);
        makeView();
        QVERIFY(QTest::qWaitForWindowActive(m_view.get()));
        const ClipProject project = *m_store->project(loop);
        const bool paused = opened.endsWith(QLatin1String("paused"));
        m_view->playbackSession().activateClip(project.clips[1], project, !paused);
        QTRY_VERIFY(m_view->playerBar()->isVisible() || m_view->returnCard()->isVisible());
        QCOMPARE(m_view->playbackSession().playback().isPlaying(), !paused);
        m_view->open(
            opened.startsWith(QLatin1String("this")) ? loop : second, std::nullopt, ReturnDestination::library);
        auto* study = qobject_cast<ProjectDetailsView*>(m_view->currentPage());
        QVERIFY(study);
        ClipListView* list = study->contentsPanel()->listView();
        QTRY_VERIFY(list->currentIndex().isValid());
        QAccessibleInterface* rows = QAccessible::queryAccessibleInterface(list);
        const int current = list->accessibleChildOfRow(list->currentIndex().row());
        QVERIFY(current >= 0);
        const QString said = QStringLiteral("Now Playing");
        for (int child = 0; child < rows->childCount(); ++child) {
            const QString name = rows->child(child)->text(QAccessible::Name);
            QVERIFY2(name.endsWith(said) == (nowPlaying && child == current), qPrintable(name));
        }
        if (nowPlaying) {
            // Paused, it no longer plays.
            m_view->playbackSession().playback().pause();
            QVERIFY(!rows->child(current)->text(QAccessible::Name).endsWith(said));
        }
        m_view->playbackSession().playback().pause();
    }

    // A click on a sidebar row hands the keyboard to the page it shows, at its first control (the
    // search page's field, the first card, the first usage control), from the library or a project.
    void sidebarRowsHandTheKeyboardToTheirPage_data()
    {
        QTest::addColumn<QString>("row");
        QTest::addColumn<bool>("fromProject");
        for (const char* row : { "Home", "news", "Usage", "Search" })
            for (const bool fromProject : { false, true })
                QTest::addRow("%s, from %s", row, fromProject ? "a project" : "the library")
                    << QString::fromLatin1(row) << fromProject;
    }
    void sidebarRowsHandTheKeyboardToTheirPage()
    {
        QFETCH(QString, row);
        QFETCH(bool, fromProject);
        const QUuid id = projectWithClips(QStringLiteral("Listening"));
        QVERIFY(!id.isNull());
        m_store->updateProjectTags(id, { QStringLiteral("news") });
        m_store->createProject(QStringLiteral("Other"));
        makeView();
        QVERIFY(QTest::qWaitForWindowActive(m_view.get()));
        if (fromProject) {
            m_view->open(id, std::nullopt, ReturnDestination::library);
            QTRY_COMPARE(m_view->shownPage(), DetailPage::project);
        }
        auto* sidebar = qobject_cast<LibrarySidebar*>(m_view->sidebar());
        if (row == QLatin1String("news")) {
            SidebarTagList* tags = sidebar->tagList();
            QVERIFY(tags);
            const int index = int(tags->tags().indexOf(row));
            QVERIFY(index >= 0);
            QTest::mouseClick(tags, Qt::LeftButton, {}, tags->rowRect(index).center());
        } else {
            LumaroSidebarRow* sidebarRow = sidebar->rowTitled(row);
            QVERIFY(sidebarRow);
            QTest::mouseClick(sidebarRow, Qt::LeftButton, {}, sidebarRow->rect().center());
        }
        QApplication::processEvents();
        QWidget* page = m_view->currentPage();
        QWidget* focus = QApplication::focusWidget();
        QVERIFY2(focus, "the keyboard is nowhere");
        if (row == QLatin1String("Search")) {
            QCOMPARE(focus, static_cast<QWidget*>(m_view->searchField()->lineEdit()));
        } else if (row == QLatin1String("Usage")) {
            QCOMPARE(m_view->shownPage(), DetailPage::usage);
            const QList<QWidget*> stops = a11ytest::tabStops(m_view.get());
            const auto first
                = std::find_if(stops.begin(), stops.end(), [&](QWidget* w) { return page->isAncestorOf(w); });
            QVERIFY(first != stops.end());
            QCOMPARE(focus, *first);
        } else {
            QCOMPARE(m_view->shownPage(), DetailPage::library);
            auto* card = qobject_cast<ProjectCard*>(focus);
            QVERIFY2(card, qPrintable(QDebug::toString(focus)));
            const QList<ProjectCard*> cards = qobject_cast<LibraryContentPane*>(page)->shelf()->cards();
            QCOMPARE(card, cards.first());
            if (row == QLatin1String("news"))
                QCOMPARE(card->project().id, id);
        }
    }

    // A sheet closed by Escape gives the focus back to the control that opened it, ring shown.
    void focusComesBackAfterEachSheet()
    {
        const QUuid id = projectWithClips(QStringLiteral("Listening"));
        ProjectDetailsView* page = openStudyScreen(id);
        QVERIFY(page);
        auto* edit = page->contentsPanel()->editProjectButton();
        edit->setFocus(Qt::TabFocusReason);
        QTest::keyClick(edit, Qt::Key_Space);
        QTRY_VERIFY(m_view->projectEditor() && m_view->projectEditor()->isVisible());
        QTRY_VERIFY(m_view->projectEditor()->isAncestorOf(QApplication::focusWidget()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!m_view->projectEditor() || !m_view->projectEditor()->isVisible());
        QTRY_COMPARE(QApplication::focusWidget(), edit);
        QVERIFY(edit->showsFocusRing());

        QAbstractItemView* list = page->contentsPanel()->listView();
        list->setFocus(Qt::TabFocusReason);
        CommandCenter::defaultCenter().post(CommandName::lumaroAddManualClipRequested);
        ClipEditorSheet* sheet = nullptr;
        QTRY_VERIFY((sheet = m_view->findChild<ClipEditorSheet*>()) && sheet->isVisible());
        QTRY_VERIFY(sheet->isAncestorOf(QApplication::focusWidget()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!sheet || !sheet->isVisible());
        QTRY_COMPARE(QApplication::focusWidget(), list);
    }

    // Every screen of the main window, in every interface language: each control a learner works
    // is named for a screen reader, and Tab stops only on what shows.
    void everyControlIsNamed_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("screen");
        for (const char* language : { "english", "chineseSimplified", "japanese" }) {
            for (const char* screen : { "library", "project", "search", "usage", "new project sheet", "clip sheet" })
                QTest::addRow("%s %s", language, screen) << QString::fromLatin1(language) << QString::fromLatin1(screen);
        }
    }
    void everyControlIsNamed()
    {
        QFETCH(QString, language);
        QFETCH(QString, screen);
        const QUuid id = projectWithClips(QStringLiteral("Listening"));
        QVERIFY(!id.isNull());
        m_store->updateProjectTags(id, { QStringLiteral("news") });
        m_defaults->setValue(DefaultsKey::appLanguage, language);
        makeView();
        QVERIFY(QTest::qWaitForWindowActive(m_view.get()));
        QWidget* root = m_view.get();
        if (screen == QLatin1String("project") || screen == QLatin1String("clip sheet")) {
            m_view->open(id, std::nullopt, ReturnDestination::library);
            CommandCenter::defaultCenter().post(CommandName::lumaroPlayPauseRequested);
            QTRY_VERIFY(m_view->playerBar()->isVisible());
        } else if (screen == QLatin1String("search") || screen == QLatin1String("usage")) {
            auto* sidebar = qobject_cast<LibrarySidebar*>(m_view->sidebar());
            auto* row = sidebar->rowTitled(localized(m_view->language(), screen == QLatin1String("search") ? "Search" : "Usage"));
            QVERIFY(row);
            row->activate();
            if (screen == QLatin1String("search")) {
                m_view->setSearchText(QStringLiteral("e"));
                QTRY_VERIFY(m_view->currentPage()->findChild<SearchResultList*>());
            }
        }
        if (screen == QLatin1String("new project sheet")) {
            m_view->createProject();
            QTRY_VERIFY(m_view->projectEditor() && m_view->projectEditor()->isVisible());
            root = m_view->projectEditor();
        } else if (screen == QLatin1String("clip sheet")) {
            CommandCenter::defaultCenter().post(CommandName::lumaroAddManualClipRequested);
            ClipEditorSheet* sheet = nullptr;
            QTRY_VERIFY((sheet = m_view->findChild<ClipEditorSheet*>()) && sheet->isVisible());
            root = sheet;
            // The status menu is labelled by "Status" (on Linux a combo box's name is its value, and
            // readers say the label it is labelled by first).
            QAccessibleInterface* status = QAccessible::queryAccessibleInterface(sheet->findChild<QComboBox*>());
            QStringList labels;
            for (const auto& [label, relation] : status->relations(QAccessible::Label))
                labels << label->text(QAccessible::Name);
            QCOMPARE(labels, QStringList { QStringLiteral("Status") });
        }
        QApplication::processEvents();
        int checked = 0;
        QCOMPARE(a11ytest::unnamedControls(root, &checked), QStringList());
        QVERIFY(checked >= 5);
        QCOMPARE(a11ytest::sharedButtonNames(root), QStringList());
        QCOMPARE(a11ytest::invisibleTabStops(root->window()), QStringList());
        if (root != m_view.get())
            root->close();
        m_view->playbackSession().playback().pause();
    }
};

QTEST_MAIN(TestContentView)
#include "tst_content_view.moc"
