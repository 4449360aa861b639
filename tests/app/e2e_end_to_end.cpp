// The real application in-process on a temporary home, on a real display (Xvfb), driven as a
// learner would: create a project, import a tone and its captions, play the first clip, see the
// pass counted, change the speed, quit, start again and find everything kept.
#include "app/LumaroApplication.h"
#include "media/MpvMediaPlayer.h"
#include "playback/PlaybackLoopController.h"
#include "playback/ProjectPlaybackSession.h"
#include "store/ProjectStore.h"
#include "support/FakeFilePicker.h"
#include "support/TempStorageRoot.h"
#include "support/WavGenerator.h"
#include "ui/kit/Buttons.h"
#include "ui/kit/SidebarRow.h"
#include "ui/library/EditProjectSheet.h"
#include "ui/library/LibrarySidebar.h"
#include "ui/library/ProjectSheetParts.h"
#include "ui/main/ContentView.h"
#include "ui/main/PlaybackReturnCard.h"
#include "ui/study/ClipEditorSheet.h"
#include "ui/study/CompactPlaybackControls.h"
#include "ui/study/SpeedControl.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMenuBar>
#include <QTest>
#include <clocale>

using namespace lumaro;

namespace {

// Matches objectName, not the shown text, so the lookup holds in any interface language; returns
// null when no menu-bar action carries that name, and the callers below call trigger() on the
// result directly.
QAction* menuAction(QMainWindow* window, const QString& englishTitle)
{
    for (QAction* action : window->menuBar()->findChildren<QAction*>()) {
        if (action->objectName() == englishTitle)
            return action;
    }
    return nullptr;
}

} // namespace

class TestEndToEnd : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs before any player is made: the players created below rely on the C numeric locale.
    void initTestCase() { std::setlocale(LC_NUMERIC, "C"); }

    void studyQuitAndComeBack()
    {
        // Lives across both application blocks, so the second start finds what the first one
        // stored.
        TempStorageRoot home;
        QVERIFY(home.isValid());
        // A 5 s tone, so both caption lines (1–2 s and 3–4 s) fall inside the media.
        const QString wav = test::writeToneWav(home.scratch(), QStringLiteral("tone.wav"), 5.0);
        const QString srt = TempStorageRoot::writeFile(home.scratch() + QStringLiteral("/tone.srt"),
            "1\n00:00:01,000 --> 00:00:02,000\nFirst line.\n\n2\n00:00:03,000 --> 00:00:04,000\nSecond line.\n");
        // Records each open-panel request in requests and answers the latest with answer(path);
        // the counts 1 and 2 below show that each import asked for exactly one panel.
        FakeFilePicker picker;
        // One factory with null audio and video outputs, shared by both application instances.
        MpvMediaPlayerFactory players(MpvMediaPlayer::Options { QStringLiteral("null"), QStringLiteral("null") });
        // Kept outside the blocks so the second start can look up the same project and clip.
        QUuid projectID;
        QUuid firstClip;
        {
            // The block scope destroys this application after Quit, before the second one starts.
            LumaroApplication app(LumaroApplication::Options { nullptr, &players, false, {} });
            app.start();
            QMainWindow* window = app.mainWindow();
            QVERIFY(QTest::qWaitForWindowExposed(window, test::mustHappenWithin()));
            ContentView* content = app.contentView();

            // New Project from the sidebar, named in the sheet.
            auto* sidebar = qobject_cast<LibrarySidebar*>(content->sidebar());
            QVERIFY(sidebar);
            QTest::mouseClick(sidebar->rowTitled(QStringLiteral("New Project")), Qt::LeftButton);
            auto* sheet = qobject_cast<EditProjectSheet*>(content->projectEditor());
            QVERIFY(sheet);
            QVERIFY(QTest::qWaitForWindowExposed(sheet, test::mustHappenWithin()));
            // Selects the field's text so the typed name replaces whatever the sheet filled in.
            sheet->nameField()->selectAll();
            QTest::keyClicks(sheet->nameField(), QStringLiteral("Tone practice"));
            QTest::mouseClick(sheet->primaryButton(), Qt::LeftButton);
            // The project page appears only once the sheet's primary button has created the
            // project and opened it.
            QVERIFY(
                QTest::qWaitFor([&] { return content->shownPage() == DetailPage::project; }, test::mustHappenWithin()));
            // With exactly one project, first() is the one just created.
            QCOMPARE(app.store().projects().size(), 1);
            projectID = app.store().projects().first().id;
            QCOMPARE(app.store().projects().first().name, QStringLiteral("Tone practice"));

            // The two imports through the menu and the open panel.
            menuAction(window, QStringLiteral("Import Media..."))->trigger();
            QCOMPARE(picker.requests.size(), 1);
            picker.answer(wav);
            menuAction(window, QStringLiteral("Import Subtitles..."))->trigger();
            QCOMPARE(picker.requests.size(), 2);
            picker.answer(srt);
            // Generous: a busy machine takes more than ten seconds to copy and cut the captions.
            QVERIFY(QTest::qWaitFor(
                [&] { return app.store().project(projectID)->clips.size() == 2; }, test::mustHappenWithin(30000)));
            // Kept to check which clip playback selects, and its pass count after the restart.
            firstClip = app.store().project(projectID)->clips.first().id;

            // Play: the open project's first clip starts; its pass ends paused and is counted.
            menuAction(window, QStringLiteral("Play/Pause"))->trigger();
            ProjectPlaybackSession& session = content->playbackSession();
            QVERIFY(QTest::qWaitFor([&] { return session.playback().isPlaying(); }, test::mustHappenWithin()));
            QCOMPARE(session.selection().clipID, firstClip);
            // Latches true the first time the store reports a count of 1 while playback is
            // stopped; the OR keeps it true through later store changes.
            bool pausedAtPass = false;
            // Context object for the connection below: declared after app, it is destroyed first,
            // so the lambda is disconnected before the store and session it captures go away.
            QObject guard;
            connect(&app.store(), &ProjectStore::projectsChanged, &guard, [&] {
                const auto project = app.store().project(projectID);
                if (project && project->clips.first().loopCount == 1)
                    pausedAtPass = pausedAtPass || !session.playback().isPlaying();
            });
            // Waits until at least one pass is recorded; pausedAtPass then shows that the pass
            // ended paused.
            QVERIFY(QTest::qWaitFor([&] { return app.store().project(projectID)->clips.first().loopCount >= 1; },
                test::mustHappenWithin()));
            QVERIFY(pausedAtPass);

            // The speed, in the player bar.
            QVERIFY(content->playerBar()->isVisible());
            content->playerBar()->speedControl()->chooseSpeed(0.75);
            // Compared at once: choosing the speed has already written it into the project's
            // settings.
            QCOMPARE(app.store().project(projectID)->settings.playbackRate, 0.75);

            menuAction(window, QStringLiteral("Quit Lumaro"))->trigger();
        }
        {
            LumaroApplication app(LumaroApplication::Options { nullptr, &players, false, {} });
            app.start();
            QVERIFY(QTest::qWaitForWindowExposed(app.mainWindow(), test::mustHappenWithin()));
            // Read from what the first run stored.
            const auto project = app.store().project(projectID);
            QVERIFY(project);
            QCOMPARE(project->name, QStringLiteral("Tone practice"));
            QVERIFY(project->clips.first().loopCount >= 1);
            QCOMPARE(project->settings.playbackRate, 0.75);
            // The selection comes back paused, with its player bar and card.
            QVERIFY(
                QTest::qWaitFor([&] { return app.contentView()->playerBar()->isVisible(); }, test::mustHappenWithin()));
            QVERIFY(!app.contentView()->playbackSession().playback().isPlaying());
            // The card shows the first clip's caption, the clip that was selected when the first
            // run quit.
            QCOMPARE(app.contentView()->returnCard()->subtitle(), QStringLiteral("First line."));
        }
    }
};

// Generates main(), which creates the application object and runs each private slot in turn.
QTEST_MAIN(TestEndToEnd)
#include "e2e_end_to_end.moc"
