// The shell's menu, update configuration, snapshot sizes, single-instance lock and play/pause
// routing, on the offscreen platform.
#include "ShippedProgram.h"
#include "app/LumaroApplication.h"
#include "app/MainMenu.h"
#include "app/ScreenFit.h"
#include "app/SingleInstance.h"
#include "app/SnapshotMode.h"
#include "app/SoftwareUpdateController.h"
#include "media/MpvMediaPlayer.h"
#include "playback/CommandCenter.h"
#include "playback/CommandNames.h"
#include "playback/CommandUserInfo.h"
#include "store/ProjectStore.h"
#include "support/DefaultsKey.h"
#include "support/KeyValueStore.h"
#include "support/TempStorageRoot.h"
#include "support/WaitFor.h"
#include "support/WavGenerator.h"
#include "ui/editor/CaptionEditorController.h"
#include "ui/editor/CaptionEditorEditorPane.h"
#include "ui/editor/CaptionSegmentListView.h"
#include "ui/editor/CaptionEditorWindowView.h"
#include "ui/kit/Buttons.h"
#include "ui/kit/ConfirmationDialog.h"
#include "ui/kit/ContextMenu.h"
#include "ui/library/LibraryContentPane.h"
#include "ui/main/ContentView.h"
#include "ui/main/SaveFailureLine.h"
#include "ui/study/CompactPlaybackControls.h"
#include "ui/main/PlaybackReturnCard.h"
#include "playback/ProjectPlaybackSession.h"

#include "ui/kit/LumaroStyle.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QDialog>
#include <QLineEdit>
#include <QLabel>
#include <QClipboard>
#include <QSpinBox>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QShortcut>
#include <QDirIterator>
#include <QScreen>
#include <QProcess>
#include <QTest>
#include <QThread>
#include <atomic>
#include <thread>

using namespace lumaro;

Q_DECLARE_METATYPE(std::optional<lumaro::SoftwareUpdateController::Configuration>)

namespace {

QAction* findAction(QMenuBar* bar, const QString& englishTitle)
{
    for (QAction* action : bar->findChildren<QAction*>()) {
        if (action->objectName() == englishTitle)
            return action;
    }
    return nullptr;
}

MainMenuActions allActions(int* triggered)
{
    MainMenuActions a;
    auto count = [triggered] { ++*triggered; };
    for (auto* f : { &a.about, &a.checkForUpdates, &a.openSettings, &a.quit, &a.newProject, &a.importMedia,
             &a.importCaptions, &a.closeWindow, &a.undo, &a.redo, &a.cut, &a.copy, &a.paste, &a.deleteSelection,
             &a.selectAll, &a.toggleFullScreen, &a.editProject, &a.openCaptionEditor, &a.addClip, &a.markDifficult,
             &a.markLearned, &a.toggleAutoRepeat, &a.playPause, &a.previousClip, &a.nextClip, &a.replayClip,
             &a.minimize, &a.zoom, &a.bringAllToFront, &a.hideApplication, &a.showAll })
        *f = count;
    return a;
}

// A started application on a temporary storage folder, without a status item.
struct RunningApp {
    TempStorageRoot home;
    MemoryKeyValueStore defaults;
    LumaroApplication app { LumaroApplication::Options { &defaults, nullptr, false, {} } };

    RunningApp() { app.start(); }
};

// A running application on libmpv (no sound, no picture) with one project and its media.
struct AppWithALesson {
    TempStorageRoot home;
    MemoryKeyValueStore defaults;
    MpvMediaPlayerFactory players { MpvMediaPlayer::Options { QStringLiteral("null"), QStringLiteral("null") } };
    LumaroApplication app { LumaroApplication::Options { &defaults, &players, false, {} } };
    QUuid projectID;

    explicit AppWithALesson(double seconds)
    {
        app.start();
        projectID = app.store().createProject(QStringLiteral("Lesson"));
        app.store().importMedia(test::writeToneWav(home.scratch(), QStringLiteral("lesson.wav"), seconds), projectID);
        app.store().waitForImports();
    }
};

// ... with the project's caption editor open.
struct AppWithAnEditor : AppWithALesson {
    CaptionEditorWindow* window = nullptr;

    AppWithAnEditor()
        : AppWithALesson(1.0)
    {
        app.openCaptionEditor(projectID, false);
        window = app.captionEditorWindows().value(projectID);
    }
};

// ... with two clips, open in the main window with its player bar shown.
struct AppWithAProject : AppWithALesson {
    AppWithAProject()
        : AppWithALesson(2.0)
    {
        app.store().importCaption(TempStorageRoot::writeFile(home.scratch() + QStringLiteral("/lesson.srt"),
                                      "1\n00:00:00,000 --> 00:00:00,800\nHello\n\n"
                                      "2\n00:00:01,000 --> 00:00:01,800\nWorld\n"),
            projectID);
        QTRY_VERIFY(!app.store().project(projectID)->clips.isEmpty());
        app.store().waitForPendingSaves();
        const auto project = *app.store().project(projectID);
        app.contentView()->playbackSession().activateClip(project.clips[0], project, false);
        app.contentView()->open(projectID, std::nullopt, ReturnDestination::library);
    }

    // The next save of projects.json fails: a folder stands where the file goes.
    void breakSaving()
    {
        const QString file = app.store().storage().projectsFileURL();
        QFile::remove(file);
        QVERIFY(QDir().mkpath(file));
    }
};

QRect rectIn(const QWidget* widget, const QWidget* ancestor)
{
    return QRect(widget->mapTo(ancestor, QPoint(0, 0)), widget->size());
}

// Runs the event loop until something exits it; 1 when nothing did within 5 s.
int runUntilExit()
{
    QTimer stuck;
    QObject::connect(&stuck, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    stuck.start(5000);
    return QApplication::exec();
}

// Answers the editor's question about its unsaved changes, if it shows: Discard, or Cancel (the
// editor stays). Whether it showed.
bool answerDiscardQuestion(CaptionEditorWindowView* view, bool discards)
{
    if (!view->discardConfirmation()->isPresentedState())
        return false;
    if (discards)
        view->discardConfirmation()->runConfirm();
    else
        view->discardConfirmation()->runCancel();
    return true;
}

} // namespace

class TestShell : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void menuShortcuts_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QKeySequence>("shortcut");
        QTest::newRow("mark difficult is a bare key") << "Mark Difficult" << QKeySequence(Qt::Key_D);
        QTest::newRow("mark learned is a bare key") << "Mark Learned" << QKeySequence(Qt::Key_M);
        QTest::newRow("import media") << "Import Media..." << QKeySequence(Qt::CTRL | Qt::Key_I);
        QTest::newRow("import subtitles takes Alt")
            << "Import Subtitles..." << QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_I);
        QTest::newRow("full screen takes Meta") << "Enter Full Screen" << QKeySequence(Qt::CTRL | Qt::META | Qt::Key_F);
        QTest::newRow("replay") << "Replay Clip" << QKeySequence(Qt::CTRL | Qt::Key_R);
        QTest::newRow("play/pause has none") << "Play/Pause" << QKeySequence();
        QTest::newRow("next clip has none") << "Next Clip" << QKeySequence();
        QTest::newRow("hide") << "Hide Lumaro" << QKeySequence(Qt::CTRL | Qt::Key_H);
        QTest::newRow("show all has none") << "Show All" << QKeySequence();
    }
    void menuShortcuts()
    {
        QFETCH(QString, title);
        QFETCH(QKeySequence, shortcut);
        int triggered = 0;
        QMainWindow window;
        MainMenu::build(window.menuBar(), allActions(&triggered), LumaroLanguage::english, &window);
        QAction* action = findAction(window.menuBar(), title);
        QVERIFY(action);
        QCOMPARE(action->shortcut(), shortcut);
        action->trigger();
        QCOMPARE(triggered, 1);
    }

    void eachSequenceOncePerWindow()
    {
        int triggered = 0;
        QMainWindow window;
        // The window answers Ctrl+Z itself (an editor's own undo): the menu leaves it alone.
        auto* own = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z), &window);
        Q_UNUSED(own);
        MainMenu::build(window.menuBar(), allActions(&triggered), LumaroLanguage::english, &window);
        QVERIFY(findAction(window.menuBar(), "Undo")->shortcut().isEmpty());
        QSet<QKeySequence> seen;
        for (QAction* action : window.menuBar()->findChildren<QAction*>()) {
            if (action->shortcut().isEmpty())
                continue;
            QVERIFY2(!seen.contains(action->shortcut()), qPrintable(action->shortcut().toString()));
            seen.insert(action->shortcut());
        }
        // Building again (a language change) replaces the menu instead of adding to it.
        MainMenu::build(window.menuBar(), allActions(&triggered), LumaroLanguage::japanese, &window);
        QCOMPARE(window.menuBar()->actions().size(), 7);
        // Every menu and item has an access key; a translation with no Latin letter ends with it.
        QCOMPARE(findAction(window.menuBar(), "Quit Lumaro")->text(), QStringLiteral("Lumaroを終了(&Q)"));
        QCOMPARE(window.menuBar()->actions().at(1)->text(), QStringLiteral("ファイル(&F)"));
        MainMenu::build(window.menuBar(), allActions(&triggered), LumaroLanguage::english, &window);
        QStringList bar;
        for (QAction* menu : window.menuBar()->actions())
            bar << menu->text();
        QCOMPARE(bar, (QStringList { "&Lumaro", "&File", "&Edit", "&View", "&Project", "Pl&ayback", "&Window" }));
        QCOMPARE(findAction(window.menuBar(), "Import Subtitles...")->text(), QStringLiteral("Import &Subtitles..."));
    }

    // No two menus of the bar, and no two items of one menu, share an access key, in any language.
    void accessKeysAreDistinct_data()
    {
        QTest::addColumn<LumaroLanguage>("language");
        QTest::newRow("english") << LumaroLanguage::english;
        QTest::newRow("chinese") << LumaroLanguage::chineseSimplified;
        QTest::newRow("japanese") << LumaroLanguage::japanese;
    }
    void accessKeysAreDistinct()
    {
        QFETCH(LumaroLanguage, language);
        int triggered = 0;
        QMainWindow window;
        MainMenu::build(window.menuBar(), allActions(&triggered), language, &window);
        const auto distinct = [](const QList<QAction*>& actions) {
            QSet<QKeySequence> keys;
            for (QAction* action : actions) {
                if (action->isSeparator())
                    continue;
                const QKeySequence key = QKeySequence::mnemonic(action->text());
                QVERIFY2(!key.isEmpty(), qPrintable(action->text()));
                QVERIFY2(!keys.contains(key), qPrintable(action->text()));
                keys.insert(key);
            }
        };
        distinct(window.menuBar()->actions());
        for (QAction* menu : window.menuBar()->actions())
            distinct(menu->menu()->actions());
    }

    void updateItemIsDisabledWithoutAFeed()
    {
        int triggered = 0;
        QMainWindow window;
        MainMenuActions actions = allActions(&triggered);
        actions.hasUpdater = false;
        MainMenu::build(window.menuBar(), actions, LumaroLanguage::english, &window);
        QVERIFY(!findAction(window.menuBar(), "Check for Updates...")->isEnabled());
        SoftwareUpdateController none(std::nullopt);
        QVERIFY(!none.hasUpdater());
        none.checkForUpdates(nullptr); // does nothing
    }

    void updateConfiguration_data()
    {
        using C = SoftwareUpdateController::Configuration;
        QTest::addColumn<std::optional<C>>("configuration");
        QTest::addColumn<bool>("configured");
        QTest::newRow("none") << std::optional<C>() << false;
        QTest::newRow("empty") << std::optional(C { "", "" }) << false;
        QTest::newRow("not a URL") << std::optional(C { "::nope", "key" }) << false;
        QTest::newRow("plain http refused") << std::optional(C { "http://example.org/feed.json", "key" }) << false;
        QTest::newRow("blank key") << std::optional(C { "https://example.org/feed.json", " \n\t" }) << false;
        QTest::newRow("key with spaces around counts")
            << std::optional(C { "https://example.org/feed.json", "\n key \n" }) << true;
    }
    void updateConfiguration()
    {
        using C = SoftwareUpdateController::Configuration;
        QFETCH(std::optional<C>, configuration);
        QFETCH(bool, configured);
        QCOMPARE(SoftwareUpdateController::hasUpdateConfiguration(configuration), configured);
    }

    void updateFeed()
    {
        QVERIFY(!SoftwareUpdateController::parseFeed("{\"version\":\"1.0\",\"url\":\"http://example.org\"}"));
        QVERIFY(!SoftwareUpdateController::parseFeed("not json"));
        const auto entry
            = SoftwareUpdateController::parseFeed("{\"version\":\"1.2.0\",\"url\":\"https://example.org/r\"}");
        QVERIFY(entry);
        QVERIFY(SoftwareUpdateController::isNewer(entry->version, "1.1.9"));
        QVERIFY(!SoftwareUpdateController::isNewer("1.2", "1.2.0"));
    }

    void snapshotDimensions_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("expected");
        QTest::newRow("missing") << "" << 1260;
        QTest::newRow("garbage") << "wide" << 1260;
        QTest::newRow("zero") << "0" << 1;
        QTest::newRow("negative") << "-40" << 1;
        QTest::newRow("fraction") << "800.4" << 800;
        QTest::newRow("infinite") << "inf" << 1260;
        QTest::newRow("not a number") << "nan" << 1260;
        QTest::newRow("huge") << "1e12" << 1260;
        QTest::newRow("spaces around") << " 640 " << 1260;
        QTest::newRow("leading space") << " 800" << 1260;
        QTest::newRow("unit") << "800px" << 1260;
    }
    void snapshotDimensions()
    {
        QFETCH(QString, text);
        QFETCH(int, expected);
        QCOMPARE(SnapshotMode::dimension(text, 1260), expected);
    }

    void snapshotNeedsANonEmptyPath()
    {
        QProcessEnvironment env;
        QVERIFY(!SnapshotMode::fromEnvironment(env));
        env.insert("LUMARO_SNAPSHOT_PATH", "");
        QVERIFY(!SnapshotMode::fromEnvironment(env));
        env.insert("LUMARO_SNAPSHOT_PATH", "out.png");
        env.insert("LUMARO_SNAPSHOT_AI_STATE", "");
        const auto request = SnapshotMode::fromEnvironment(env);
        QVERIFY(request && QFileInfo(request->path).isAbsolute());
        QCOMPARE(request->aiState, QStringLiteral("cached"));
        QVERIFY(!request->studyFixture);
    }

    void staleLockAndForeignSocket()
    {
        TempStorageRoot home;
        QDir().mkpath(home.root());
        // A lock left by a process that no longer runs.
        TempStorageRoot::writeFile(
            SingleInstance::lockPath(home.root()), "999999\nlumaro\n" + QSysInfo::machineHostName().toUtf8() + "\n");
        // Something that is not our socket sits at the socket path.
        TempStorageRoot::writeFile(SingleInstance::runtimeSocketPath(home.root()), "not a socket");
        int shown = 0;
        SingleInstance first(home.root(), [&] { ++shown; });
        QCOMPARE(first.start(), SingleInstance::Outcome::primary);
        // The socket answers only the one word.
        QLocalSocket other;
        other.connectToServer(first.socketPath());
        QVERIFY(other.waitForConnected(test::mustHappenWithin()));
        other.write("something else\n");
        QVERIFY(
            QTest::qWaitFor([&] { return other.state() == QLocalSocket::UnconnectedState; }, test::mustHappenWithin()));
        QCOMPARE(shown, 0);
        QLocalSocket asking;
        asking.connectToServer(first.socketPath());
        QVERIFY(asking.waitForConnected(test::mustHappenWithin()));
        asking.write(SingleInstance::showWord);
        QVERIFY(QTest::qWaitFor([&] { return shown == 1; }, test::mustHappenWithin()));
        QVERIFY(QTest::qWaitFor(
            [&] { return asking.canReadLine() || asking.waitForReadyRead(10); }, test::mustHappenWithin()));
        QCOMPARE(asking.readLine(), QByteArray(SingleInstance::answerWord));
    }

    // Two launches at once: the first holds a lock a moment before it listens. The second waits
    // for it instead of saying that it did not answer, whichever of the two locks it found held.
    void secondLaunchWaitsForTheFirstToListen_data()
    {
        QTest::addColumn<bool>("runtimeLock");
        QTest::addColumn<bool>("ahead");
        QTest::newRow("the runtime folder's lock held") << true << false;
        QTest::newRow("the storage folder's lock held") << false << false;
        QTest::newRow("the runtime folder's lock held, locks tried ahead") << true << true;
        QTest::newRow("the storage folder's lock held, locks tried ahead") << false << true;
    }
    void secondLaunchWaitsForTheFirstToListen()
    {
        QFETCH(bool, runtimeLock);
        QFETCH(bool, ahead);
        TempStorageRoot home;
        QDir().mkpath(home.root());
        QLockFile held(
            runtimeLock ? SingleInstance::runtimeLockPath(home.root()) : SingleInstance::lockPath(home.root()));
        QVERIFY(held.tryLock(0));
        const QString socketPath = SingleInstance::runtimeSocketPath(home.root());
        std::atomic<bool> asked = false;
        std::thread first([&] {
            QThread::msleep(400); // the first launch is late to listen (the case itself; no check times it)
            QLocalServer server;
            if (!server.listen(socketPath) || !server.waitForNewConnection(test::mustHappenWithin()))
                return;
            QLocalSocket* socket = server.nextPendingConnection();
            while (!socket->canReadLine() && socket->waitForReadyRead(test::mustHappenWithin())) { }
            asked = socket->readLine() == QByteArray(SingleInstance::showWord);
            socket->write(SingleInstance::answerWord);
            socket->waitForBytesWritten(test::mustHappenWithin());
            socket->waitForDisconnected(test::mustHappenWithin());
        });
        SingleInstance second(home.root(), {});
        const auto outcome
            = ahead ? second.start(SingleInstance::takeLocksAhead(home.root()).get(), test::mustHappenWithin()) : second.start(test::mustHappenWithin());
        first.join();
        QCOMPARE(outcome, SingleInstance::Outcome::activatedOther);
        QVERIFY(asked);
        // A launch that gave way holds neither lock.
        QLockFile runtime(SingleInstance::runtimeLockPath(home.root()));
        QCOMPARE(runtime.tryLock(0), !runtimeLock);
    }

    // Locks tried ahead, while the application object is made, are the ones the instance keeps.
    void locksTakenAheadAreKept()
    {
        TempStorageRoot home;
        SingleInstance first(home.root(), {});
        QCOMPARE(first.start(SingleInstance::takeLocksAhead(home.root()).get()), SingleInstance::Outcome::primary);
        QVERIFY(first.storageProblem().isEmpty());
        for (const QString& path :
            { SingleInstance::runtimeLockPath(home.root()), SingleInstance::lockPath(home.root()) }) {
            QLockFile other(path);
            QVERIFY2(!other.tryLock(0), qPrintable(path));
        }
        QLocalSocket asking;
        asking.connectToServer(first.socketPath());
        QVERIFY(asking.waitForConnected(5000));
    }

    // A storage folder where nothing can be written never stops the run: the lock moves to the
    // runtime folder (one instance still), and the reason is kept for the window.
    void unwritableStorageFolderStillStarts_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("a file where the folder goes") << "file";
        QTest::newRow("read-only folder") << "read-only";
    }
    void unwritableStorageFolderStillStarts()
    {
        QFETCH(QString, kind);
        TempStorageRoot home;
        if (kind == QLatin1String("file")) {
            TempStorageRoot::writeFile(home.root(), "not a folder");
        } else {
            QVERIFY(QDir().mkpath(home.root()));
            QFile::setPermissions(home.root(), QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup
                    | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
            if (SingleInstance::writeProblem(home.root()).isEmpty()) {
                QFile::setPermissions(home.root(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
                QSKIP("Permissions don't stop this user's writes (running as root).");
            }
        }
        int shown = 0;
        SingleInstance first(home.root(), [&] { ++shown; });
        QCOMPARE(first.start(500), SingleInstance::Outcome::primary);
        QVERIFY(!first.storageProblem().isEmpty());
        QVERIFY(first.storageProblem().contains(home.root()));
        QCOMPARE(first.socketPath(), SingleInstance::runtimeSocketPath(home.root()));
        // A second launch on the same folder raises the first.
        std::thread second([&] {
            SingleInstance other(home.root(), {});
            QCOMPARE(other.start(3000), SingleInstance::Outcome::activatedOther);
        });
        QVERIFY(QTest::qWaitFor([&] { return shown == 1; }, test::mustHappenWithin()));
        second.join();
        QFile::setPermissions(home.root(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // A storage folder that could hold no lock when the first launch came (full, read-only) and
    // can again when the second comes: the second still finds the first and raises it, and both
    // never run on one library.
    void storageFolderFreedBetweenTwoLaunches_data()
    {
        QTest::addColumn<bool>("freed");
        QTest::newRow("freed before the second launch") << true;
        QTest::newRow("still unwritable") << false;
    }
    void storageFolderFreedBetweenTwoLaunches()
    {
        QFETCH(bool, freed);
        TempStorageRoot home;
        // A file where the folder goes refuses every lock and write, also to root.
        TempStorageRoot::writeFile(home.root(), "not a folder");
        int shown = 0;
        SingleInstance first(home.root(), [&] { ++shown; });
        QCOMPARE(first.start(500), SingleInstance::Outcome::primary);
        QVERIFY(!first.storageProblem().isEmpty());
        if (freed) {
            QVERIFY(QFile::remove(home.root()));
            QVERIFY(QDir().mkpath(home.root()));
            QVERIFY(SingleInstance::writeProblem(home.root()).isEmpty());
        }
        std::optional<SingleInstance::Outcome> secondOutcome;
        std::thread second([&] {
            SingleInstance other(home.root(), {});
            secondOutcome = other.start(5000);
        });
        QVERIFY(QTest::qWaitFor([&] { return shown == 1; }, test::mustHappenWithin()));
        second.join();
        QCOMPARE(secondOutcome, std::optional(SingleInstance::Outcome::activatedOther));
    }

    // The program itself: on a storage folder it can't write, it runs (a window, not an exit).
    void programRunsOnAnUnwritableStorageFolder()
    {
        TempStorageRoot home;
        TempStorageRoot::writeFile(home.root(), "not a folder");
        QProcess process;
        QVERIFY(test::launchAndWaitForAnswer(process, home));
        process.terminate();
        QVERIFY(process.waitForFinished(test::mustHappenWithin(30000)));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
    }

    // The reason found at start shows in the main window, over the library as it could be read.
    void storageProblemShowsInTheWindow()
    {
        TempStorageRoot home;
        MemoryKeyValueStore defaults;
        LumaroApplication::Options options { &defaults, nullptr, false, {} };
        options.storageProblem = QStringLiteral("/data/Lumaro: Read-only file system");
        LumaroApplication app(options);
        app.start();
        SaveFailureLine* line = app.contentView()->saveFailureLine();
        QVERIFY(line && line->isVisible());
        QCOMPARE(line->text(), QStringLiteral("Changes can’t be saved. /data/Lumaro: Read-only file system"));
        QVERIFY(rectIn(line, app.mainWindow()).bottom() < app.mainWindow()->height());
        // The folder can be written again (space freed): the next change finds it so.
        app.store().createProject(QStringLiteral("Lesson"));
        QVERIFY(!line->isVisible());
        QVERIFY(SaveFailureLine::storageProblem().isEmpty());
    }

    // A failed save shows whole in the window the learner is in, above the player bar, on the study
    // screen as in the library; the library's own line stays clear of the bar too.
    void failedSaveIsShownWherever()
    {
        AppWithAProject f;
        ContentView* content = f.app.contentView();
        QTRY_VERIFY(content->playerBar()->isVisible());
        QCOMPARE(content->shownPage(), DetailPage::project);
        f.breakSaving();
        f.app.store().updateProjectName(f.projectID, QStringLiteral("Renamed"));
        QTRY_VERIFY(f.app.store().lastError().has_value());
        SaveFailureLine* line = content->saveFailureLine();
        QTRY_VERIFY(line->isVisible());
        QVERIFY(line->text().startsWith(u"Changes can’t be saved. Couldn’t save projects. "));
        const QRect bar = rectIn(content->playerBar(), content);
        QVERIFY(!rectIn(line, content).intersects(bar));
        QVERIFY(line->heightForWidth(line->width()) <= line->height());

        content->showLibrary();
        QTRY_COMPARE(content->shownPage(), DetailPage::library);
        auto* library = qobject_cast<LibraryContentPane*>(content->currentPage());
        QVERIFY(library);
        QTRY_VERIFY(line->isVisible());
        QVERIFY(!rectIn(line, content).intersects(bar));
        // Not twice: the library's line leaves the failed save to the window.
        QVERIFY(library->errorLabel()->isHidden());
        f.app.store().setLastError(QStringLiteral("This image format is not supported."));
        QTRY_VERIFY(library->errorLabel()->isVisible());
        QVERIFY(!line->isVisible());
        QVERIFY(!rectIn(library->errorLabel(), content).intersects(bar));
        if (content->returnCard()->isVisible())
            QVERIFY(!rectIn(library->errorLabel(), content).intersects(rectIn(content->returnCard(), content)));

        // The settings and caption-editor windows say it too.
        f.app.store().updateProjectName(f.projectID, QStringLiteral("Again"));
        QTRY_VERIFY(line->isVisible());
        f.app.showSettingsWindow();
        auto* settingsLine = f.app.settingsWindow()->findChild<SaveFailureLine*>();
        QVERIFY(settingsLine && settingsLine->isVisible());
        f.app.settingsWindow()->close();
        f.app.openCaptionEditor(f.projectID, false);
        auto* editorLine = f.app.captionEditorWindows().value(f.projectID)->findChild<SaveFailureLine*>();
        QVERIFY(editorLine && editorLine->isVisible());
        f.app.captionEditorWindows().value(f.projectID)->close();
    }

    // Quit while changes could not be saved asks first; Cancel keeps the run.
    void quitWithUnsavedChangesAsksFirst()
    {
        AppWithAProject f;
        f.breakSaving();
        f.app.store().updateProjectName(f.projectID, QStringLiteral("Renamed"));
        QVERIFY(f.app.hasUnsavedChanges());
        bool asked = false;
        QTimer::singleShot(0, &f.app, [&] {
            f.app.requestQuit();
            LumaroConfirmationDialog* question = f.app.unsavedChangesQuestion();
            asked = question != nullptr;
            if (!question)
                return;
            question->runCancel();
            QTimer::singleShot(0, &f.app, [&] {
                // Still running; the second time, the learner quits anyway.
                f.app.requestQuit();
                if (LumaroConfirmationDialog* again = f.app.unsavedChangesQuestion())
                    again->runConfirm();
            });
        });
        QCOMPARE(runUntilExit(), 0);
        QVERIFY(asked);
    }

    // A file that can't play is refused before it is copied, with the unsupported-format message.
    void mediaThatCannotPlayIsRefusedAtImport()
    {
        RunningApp f;
        const QUuid id = f.app.store().createProject(QStringLiteral("Lesson"));
        const QString fake = TempStorageRoot::writeFile(f.home.scratch() + QStringLiteral("/notes.mp4"),
            QByteArray("1\n00:00:01,000 --> 00:00:02,000\nHello\n").repeated(20));
        f.app.store().importMedia(fake, id);
        f.app.store().waitForImports();
        const auto project = f.app.store().project(id);
        QCOMPARE(project->processStatus, ProcessStatus::failed);
        QCOMPARE(project->processError,
            std::optional(QStringLiteral("This media format is not supported. Use MP3, M4A, WAV, MP4, MOV, or WebM.")));
        QVERIFY(!project->mediaFilePath);
        QDirIterator copied(f.home.root() + QStringLiteral("/Projects"), { QStringLiteral("*.mp4") }, QDir::Files,
            QDirIterator::Subdirectories);
        QVERIFY(!copied.hasNext());
    }

    // While a caption editor is the active window, the main window's clip and project commands are
    // off in it: its bare D and M, Ctrl+E and Ctrl+R mark or change nothing in the main window.
    void captionEditorLeavesTheMainWindowsCommandsOff()
    {
        AppWithAnEditor f;
        QVERIFY(f.window);
        f.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f.window));
        int posted = 0;
        QObject watcher;
        for (const QString& name : { CommandName::lumaroMarkDifficultRequested, CommandName::lumaroMarkLearnedRequested,
                 CommandName::lumaroEditProjectRequested, CommandName::lumaroReplayClipRequested,
                 CommandName::lumaroAddManualClipRequested, CommandName::lumaroToggleAutoRepeatRequested })
            CommandCenter::defaultCenter().addObserver(name, &watcher, [&](const CommandNotification&) { ++posted; });
        for (const QString& title : { QStringLiteral("Mark Difficult"), QStringLiteral("Mark Learned"),
                 QStringLiteral("Edit Project..."), QStringLiteral("Replay Clip"), QStringLiteral("Add Clip"),
                 QStringLiteral("Toggle Auto Repeat") }) {
            QVERIFY2(!findAction(f.window->menuBar(), title)->isEnabled(), qPrintable(title));
            QVERIFY2(findAction(f.app.mainWindow()->menuBar(), title)->isEnabled(), qPrintable(title));
        }
        QVERIFY(findAction(f.window->menuBar(), QStringLiteral("Play/Pause"))->isEnabled());
        // Keys typed in the editor, outside a text field.
        f.window->setFocus();
        for (const QKeySequence& key : { QKeySequence(Qt::Key_D), QKeySequence(Qt::Key_M),
                 QKeySequence(Qt::CTRL | Qt::Key_E), QKeySequence(Qt::CTRL | Qt::Key_R) })
            QTest::keySequence(f.window, key);
        QApplication::processEvents();
        QCOMPARE(posted, 0);
        // A change of language keeps it so, and leaves the editor's title as it was opened.
        const QString title = f.window->windowTitle();
        f.defaults.setValue(DefaultsKey::appLanguage, QStringLiteral("japanese"));
        CommandCenter::defaultCenter().post(CommandName::lumaroLanguageChanged, {});
        QVERIFY(!findAction(f.window->menuBar(), QStringLiteral("Mark Difficult"))->isEnabled());
        QCOMPARE(f.window->windowTitle(), title);
    }

    // The full-screen item says what it will do: "Exit Full Screen" while its window is in full screen.
    void fullScreenItemReadsExitInFullScreen_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("enter");
        QTest::addColumn<QString>("exit");
        QTest::newRow("en") << "english" << "&Enter Full Screen" << "&Exit Full Screen";
        QTest::newRow("zh-Hans") << "chineseSimplified" << "进入全屏幕(&E)" << "退出全屏幕(&E)";
        QTest::newRow("ja") << "japanese" << "フルスクリーンにする(&E)" << "フルスクリーンを解除(&E)";
    }
    void fullScreenItemReadsExitInFullScreen()
    {
        QFETCH(QString, language);
        QFETCH(QString, enter);
        QFETCH(QString, exit);
        RunningApp f;
        f.defaults.setValue(DefaultsKey::appLanguage, language);
        f.app.configureMainMenu();
        QWidget* window = f.app.mainWindow();
        QAction* item = findAction(f.app.mainWindow()->menuBar(), QStringLiteral("Enter Full Screen"));
        QCOMPARE(item->text(), enter);
        window->setWindowState(window->windowState() | Qt::WindowFullScreen);
        QTRY_COMPARE(item->text(), exit);
        window->setWindowState(window->windowState() & ~Qt::WindowFullScreen);
        QTRY_COMPARE(item->text(), enter);
    }

    // Caption Editor... opens the editor while the settings window is open too.
    void captionEditorItemWorksWhileSettingsIsOpen()
    {
        AppWithAnEditor f;
        f.window->close();
        QTRY_VERIFY(f.app.captionEditorWindows().isEmpty());
        ActiveProjectReport report;
        report.projectID = f.projectID;
        CommandCenter::defaultCenter().post(CommandName::lumaroActiveProjectChanged, report.userInfo());
        f.app.showSettingsWindow();
        QVERIFY(LumaroApplication::isCovered(f.app.mainWindow()));
        findAction(f.app.mainWindow()->menuBar(), QStringLiteral("Caption Editor..."))->trigger();
        QVERIFY(f.app.captionEditorWindows().contains(f.projectID));
        f.app.settingsWindow()->close();
    }

    // A window's minimum never exceeds its screen's room; where the screen is large enough, the
    // wanted minimum holds.
    void windowMinimumsFitTheScreen_data()
    {
        QTest::addColumn<QSize>("available");
        QTest::addColumn<QSize>("expected");
        QTest::newRow("large screen") << QSize(1920, 1040) << QSize(1128, 752);
        QTest::newRow("1366 x 768 with a panel") << QSize(1366, 736) << QSize(1128, 696);
        QTest::newRow("1440 x 900 at scale 2") << QSize(720, 418) << QSize(720, 378);
        QTest::newRow("no screen known") << QSize() << QSize(1128, 752);
    }
    void windowMinimumsFitTheScreen()
    {
        QFETCH(QSize, available);
        QFETCH(QSize, expected);
        QCOMPARE(ScreenFit::fittedMinimum(QSize(1128, 752), available, QSize(0, 40)), expected);
    }
    void openWindowsFitTheirScreen()
    {
        AppWithAnEditor f;
        f.app.showSettingsWindow();
        // The offscreen screen (800 x 600) is smaller than every window's wanted minimum.
        const QSize room = QGuiApplication::primaryScreen()->availableGeometry().size();
        QVERIFY(room.width() < 1128);
        for (QWidget* window : { static_cast<QWidget*>(f.app.mainWindow()), static_cast<QWidget*>(f.window),
                 static_cast<QWidget*>(f.app.settingsWindow()) }) {
            QVERIFY2(window->minimumWidth() <= room.width() && window->minimumHeight() < room.height(),
                window->metaObject()->className());
            QVERIFY2(window->width() <= room.width() && window->height() < room.height(),
                window->metaObject()->className());
        }
        QVERIFY(f.app.contentView()->minimumWidth() <= room.width());
        // The main window is placed by its fitted size: whole on the screen, title bar included.
        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        QVERIFY(available.contains(f.app.mainWindow()->geometry()));
        f.app.settingsWindow()->close();
    }

    // A run that ends (killed) while the New Project sheet is open leaves a half-made project; the
    // next start abandons it as Cancel would. A created project stays.
    void newProjectLeftOpenByAKillIsAbandonedAtStart()
    {
        TempStorageRoot home;
        MemoryKeyValueStore defaults;
        QUuid kept;
        {
            LumaroApplication app(LumaroApplication::Options { &defaults, nullptr, false, {} });
            app.start();
            kept = app.store().createProject(QStringLiteral("Kept"));
            app.contentView()->createProject();
            QVERIFY(app.contentView()->projectEditor());
            QCOMPARE(app.store().projects().size(), 2);
            // The run ends here without the sheet being closed.
        }
        LumaroApplication app(LumaroApplication::Options { &defaults, nullptr, false, {} });
        app.start();
        QCOMPARE(app.store().projects().size(), 1);
        QCOMPARE(app.store().projects().first().id, kept);
        // Cancel and Create leave nothing for the next start to remove.
        app.contentView()->createProject();
        const QUuid created = app.contentView()->editingProjectContext()->projectID;
        app.contentView()->finishEditingProject(true);
        QVERIFY(app.store().project(created));
        QVERIFY(!defaults.string(QStringLiteral("defaults.openNewProjectSheet")));
    }

    void secondLockHolderThatDoesNotAnswer()
    {
        TempStorageRoot home;
        QDir().mkpath(home.root());
        QLockFile held(SingleInstance::lockPath(home.root()));
        QVERIFY(held.tryLock(0));
        SingleInstance second(home.root(), {});
        // Short: nobody listens, so no answer can come however long it waits.
        QCOMPARE(second.start(200), SingleInstance::Outcome::otherNotAnswering);
        QVERIFY(second.message().contains(QString::number(QCoreApplication::applicationPid())));
    }

    // The settings panel has one size: the window neither grows around it (leaving its footer
    // short of the edge) nor comes back larger from a frame stored before.
    void settingsWindowKeepsThePanelSize()
    {
        RunningApp f;
        f.app.showSettingsWindow();
        QWidget* window = f.app.settingsWindow();
        QVERIFY(window);
        window->resize(900, 800);
        QApplication::processEvents();
        QCOMPARE(window->size(), QSize(720, 640));
        window->close();
        QApplication::processEvents();
        f.app.showSettingsWindow();
        QCOMPARE(f.app.settingsWindow()->size(), QSize(720, 640));
        f.app.settingsWindow()->close();
    }

    // Opened, the window's focus is on a control of the panel, never on an unringed stop around
    // it, so Return takes the panel's default at once.
    void settingsWindowTakesReturnAtOnce()
    {
        RunningApp f;
        f.app.showSettingsWindow();
        QDialog* window = f.app.settingsWindow();
        QVERIFY(window);
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QWidget* focus = window->focusWidget();
        QVERIFY(focus);
        QVERIFY(!qobject_cast<QAbstractScrollArea*>(focus));
        QTest::keyClick(focus, Qt::Key_Return);
        QTRY_VERIFY(!f.app.settingsWindow());
    }

    // The Edit menu's items send their key to the focused widget. Where nothing takes that key (a
    // button, a list), the key must not come back to the same item: it once did, endlessly, and the
    // stack overflowed. In a text field the items still do their work.
    void editMenuItemsOutsideATextField()
    {
        RunningApp f;
        QMainWindow* window = f.app.mainWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QHash<QString, QAction*> items;
        for (QMenu* menu : window->menuBar()->findChildren<QMenu*>()) {
            if (menu->objectName() == QStringLiteral("Edit")) {
                for (QAction* action : menu->actions())
                    items.insert(action->objectName(), action);
            }
        }
        QVERIFY(items.contains(QStringLiteral("Select All")) && items.contains(QStringLiteral("Copy")));
        auto* button = new QPushButton(QStringLiteral("Not text"), window->centralWidget());
        button->show();
        button->setFocus();
        QCOMPARE(QApplication::focusWidget(), button);
        for (const char* name : { "Undo", "Redo", "Cut", "Copy", "Paste", "Select All" })
            items.value(name)->trigger();
        QTest::keyClick(button, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(button, Qt::Key_C, Qt::ControlModifier);

        auto* field = new QLineEdit(QStringLiteral("word"), window->centralWidget());
        field->show();
        field->setFocus();
        field->deselect();
        items.value(QStringLiteral("Select All"))->trigger();
        QCOMPARE(field->selectedText(), QStringLiteral("word"));
        delete field;
        delete button;

        // A spin box edits its own line; a selectable label selects and copies.
        auto* spin = new QSpinBox(window->centralWidget());
        spin->setValue(42);
        spin->show();
        spin->setFocus();
        items.value(QStringLiteral("Select All"))->trigger();
        QCOMPARE(spin->findChild<QLineEdit*>()->selectedText(), QStringLiteral("42"));
        delete spin;
        auto* label = new QLabel(QStringLiteral("A sentence"), window->centralWidget());
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        label->show();
        label->setFocus();
        items.value(QStringLiteral("Select All"))->trigger();
        items.value(QStringLiteral("Copy"))->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("A sentence"));
        delete label;
    }

    void windowMenuListsTheOpenWindows()
    {
        RunningApp f;
        LumaroApplication& app = f.app;
        app.showSettingsWindow();
        QMenu* windowMenu = nullptr;
        for (QMenu* menu : app.mainWindow()->menuBar()->findChildren<QMenu*>()) {
            if (menu->objectName() == QStringLiteral("Window"))
                windowMenu = menu;
        }
        QVERIFY(windowMenu);
        auto listed = [windowMenu] {
            Q_EMIT windowMenu->aboutToShow();
            QStringList titles;
            for (QAction* action : windowMenu->actions()) {
                if (action->objectName() == QLatin1String(MainMenu::windowListItemName) && !action->isSeparator())
                    titles << action->text();
            }
            return titles;
        };
        QCOMPARE(listed(), (QStringList { "Lumaro", "Settings" }));
        // Opening it again lists afresh rather than adding.
        QCOMPARE(listed(), (QStringList { "Lumaro", "Settings" }));
        app.settingsWindow()->close();
        QApplication::processEvents();
        QCOMPARE(listed(), QStringList { "Lumaro" });
        // Choosing a window brings it back.
        app.mainWindow()->showMinimized();
        for (QAction* action : windowMenu->actions()) {
            if (action->text() == QStringLiteral("Lumaro"))
                action->trigger();
        }
        QVERIFY(!app.mainWindow()->isMinimized());

        // Hide Lumaro minimises the application's windows; Show All brings them back.
        findAction(app.mainWindow()->menuBar(), "Hide Lumaro")->trigger();
        QVERIFY(app.mainWindow()->isMinimized());
        findAction(app.mainWindow()->menuBar(), "Show All")->trigger();
        QVERIFY(!app.mainWindow()->isMinimized());
    }

    void doubleClickInTheTitleBandZooms()
    {
        RunningApp f;
        LumaroApplication& app = f.app;
        LumaroMainWindow* window = app.mainWindow();
        QWidget* content = window->centralWidget();
        auto doubleClick = [](QWidget* target, QPoint point, Qt::MouseButton button = Qt::LeftButton) {
            QMouseEvent event(
                QEvent::MouseButtonDblClick, point, target->mapToGlobal(point), button, button, Qt::NoModifier);
            QApplication::sendEvent(target, &event);
        };
        QVERIFY(!(window->windowState() & Qt::WindowMaximized));
        doubleClick(content, QPoint(500, 200));
        QVERIFY(!(window->windowState() & Qt::WindowMaximized));
        doubleClick(content, QPoint(500, 30), Qt::RightButton);
        QVERIFY(!(window->windowState() & Qt::WindowMaximized));
        doubleClick(content, QPoint(500, 30));
        QVERIFY(window->windowState() & Qt::WindowMaximized);
        // A text field in the band keeps its double click (it selects a word).
        auto* field = content->findChild<QLineEdit*>();
        if (field) {
            const bool before = window->windowState() & Qt::WindowMaximized;
            QVERIFY(!window->shouldZoomForTitlebarDoubleClick(Qt::LeftButton, QPoint(500, 30), field));
            QCOMPARE(bool(window->windowState() & Qt::WindowMaximized), before);
        }
        doubleClick(content, QPoint(500, 30));
        QVERIFY(!(window->windowState() & Qt::WindowMaximized));
        // Not in full screen.
        window->setWindowState(Qt::WindowFullScreen);
        QVERIFY(!window->shouldZoomForTitlebarDoubleClick(Qt::LeftButton, QPoint(500, 30), content));
    }

    void applicationFontFollowsTheInterfaceLanguage()
    {
        TempStorageRoot home;
        MemoryKeyValueStore defaults;
        defaults.setValue(DefaultsKey::appLanguage, QStringLiteral("japanese"));
        LumaroApplication::Options options;
        options.defaults = &defaults;
        options.createsStatusItem = false;
        LumaroApplication app(options);
        // Stock widgets draw with the kit's body font, Japanese forms first, from the start.
        QLineEdit field;
        QCOMPARE(field.font().pixelSize(), LumaroStyle::font(TextStyle::body).pixelSize());
        QStringList families = field.font().families();
        QVERIFY(families.indexOf(u"Noto Sans CJK JP"_qs) >= 0);
        QVERIFY(families.indexOf(u"Noto Sans CJK JP"_qs) < families.indexOf(u"Noto Sans CJK SC"_qs));
        app.start();
        defaults.setValue(DefaultsKey::appLanguage, QStringLiteral("chineseSimplified"));
        CommandCenter::defaultCenter().post(CommandName::lumaroLanguageChanged, {});
        // (Widgets already built follow once the event loop runs; a new one follows at once.)
        families = QLineEdit().font().families();
        QVERIFY(families.indexOf(u"Noto Sans CJK SC"_qs) < families.indexOf(u"Noto Sans CJK JP"_qs));
    }

    void playPauseGoesToTheFocusedSurface()
    {
        RunningApp f;
        LumaroApplication& app = f.app;
        QVERIFY(app.mainWindow() && app.mainWindow()->isVisible());
        QList<CommandNotification> posted;
        CommandCenter::defaultCenter().addObserver(
            CommandName::lumaroPlayPauseRequested, this, [&](const CommandNotification& n) { posted << n; });
        // The main window reports a playable project.
        ActiveProjectReport report;
        report.playback = { false, true, false };
        CommandCenter::defaultCenter().post(CommandName::lumaroActiveProjectChanged, report.userInfo());
        QVERIFY(app.canPlayPause());
        app.statusItemClicked(false);
        QCOMPARE(posted.size(), 1);
        QVERIFY(LumaroPlaybackCommandTarget::isMainRequest(posted.first()));
        // A right click never toggles playback.
        delete app.buildStatusMenu();
        app.statusItemClicked(true);
        QCOMPARE(posted.size(), 1);
        // Editor reports without a project id change nothing.
        CommandCenter::defaultCenter().post(
            CommandName::lumaroCaptionEditorPlaybackChanged, QVariantMap { { "isPlaybackPlaying", true } });
        QVERIFY(!app.isPlaybackPlaying());
        CommandCenter::defaultCenter().post(CommandName::lumaroCaptionEditorPlaybackChanged,
            QVariantMap {
                { "projectID", QUuid::createUuid().toString(QUuid::WithoutBraces) }, { "isPlaybackPlaying", true } });
        QVERIFY(app.isPlaybackPlaying());
        // The settings window becoming key leaves the focus as it is.
        app.showSettingsWindow();
        QVERIFY(app.settingsWindow());
        app.windowBecameKey(app.settingsWindow());
        QCOMPARE(app.lastFocusedPlaybackTarget(), LumaroPlaybackFocusTarget::main());
        // While the settings sheet covers the main window, its commands stay away from it.
        QVERIFY(LumaroApplication::isCovered(app.mainWindow()));
    }
    void endingTheRunClosesTheCaptionEditorsFirst_data()
    {
        QTest::addColumn<bool>("edited");
        QTest::addColumn<bool>("discards");
        QTest::newRow("unchanged draft") << false << true;
        QTest::newRow("discarded changes") << true << true;
        QTest::newRow("kept editing") << true << false;
    }

    void endingTheRunClosesTheCaptionEditorsFirst()
    {
        QFETCH(bool, edited);
        QFETCH(bool, discards);
        AppWithAnEditor f;
        LumaroApplication& app = f.app;
        const QUuid projectID = f.projectID;
        CaptionEditorWindow* window = f.window;
        QVERIFY(window);
        auto* view = qobject_cast<CaptionEditorWindowView*>(window->centralWidget());
        QVERIFY(view && view->isShowingEditor());
        // A logout or `kill` while the editor is the key window.
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        if (edited)
            view->controller()->addSegmentAtPlayhead();
        const int segments = view->controller()->segments().size();

        // The quit runs inside the event loop, as from the menu; exit status 2 means the run went on.
        bool asked = false;
        bool keptEditor = false;
        QTimer::singleShot(0, &app, [&] {
            app.quitClosingEditors();
            asked = answerDiscardQuestion(view, discards);
            if (!asked || discards)
                return;
            keptEditor = app.captionEditorWindows().contains(projectID) && window->isVisible()
                && view->controller()->segments().size() == segments;
            // The quit is off: discarding on a later close closes the editor only.
            window->close();
            view->discardConfirmation()->runConfirm();
            QTimer::singleShot(0, &app, [] { QCoreApplication::exit(2); });
        });
        const int status = runUntilExit();
        QCOMPARE(asked, edited);
        QCOMPARE(status, discards ? 0 : 2);
        QVERIFY(app.captionEditorWindows().isEmpty());
        if (!discards) {
            QVERIFY(keptEditor);
            QVERIFY(app.mainWindow()->isVisible());
        }
    }

    void cancelThenDiscardClosesTheEditorAtOnce()
    {
        AppWithAnEditor f;
        QPointer<CaptionEditorWindow> window = f.window;
        QVERIFY(window);
        auto* view = qobject_cast<CaptionEditorWindowView*>(window->centralWidget());
        view->controller()->addSegmentAtPlayhead();
        view->editorPane()->segmentList()->cancelButton()->click();
        QVERIFY(view->discardConfirmation()->isPresentedState());
        view->discardConfirmation()->runConfirm();
        // One answer closes it: no second question.
        QVERIFY(f.app.captionEditorWindows().isEmpty());
        QVERIFY(!window || !window->isVisible());
    }

    // Quit, by its key or from the menu and the status item, ends the run from any window, whatever
    // is open over it: the settings window (also with the main window active again behind it), a
    // sheet, a popup, a caption editor.
    void quitEndsTheRunFromAnyWindow_data()
    {
        QTest::addColumn<QString>("open");
        QTest::addColumn<bool>("byKey");
        QTest::newRow("settings, Ctrl+Q") << "settings" << true;
        QTest::newRow("settings, main window active again, Ctrl+Q") << "settings behind" << true;
        QTest::newRow("settings, the status item's Quit") << "settings" << false;
        QTest::newRow("a sheet, Ctrl+Q") << "sheet" << true;
        QTest::newRow("a popup, Ctrl+Q") << "popup" << true;
        QTest::newRow("a popup, the status item's Quit") << "popup" << false;
        QTest::newRow("settings with a popup, Ctrl+Q") << "settings popup" << true;
        QTest::newRow("a caption editor, Ctrl+Q") << "editor" << true;
        QTest::newRow("a caption editor, the menu's Quit") << "editor" << false;
    }
    void quitEndsTheRunFromAnyWindow()
    {
        QFETCH(QString, open);
        QFETCH(bool, byKey);
        AppWithALesson f(1.0);
        LumaroApplication& app = f.app;
        QMainWindow* main = app.mainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(main));
        QWidget* active = main;
        if (open.startsWith(u"settings")) {
            app.showSettingsWindow();
            active = app.settingsWindow();
            QVERIFY(QTest::qWaitForWindowExposed(active));
            if (open == u"settings behind")
                active = main;
        } else if (open == u"sheet") {
            app.contentView()->beginEditingProject(f.projectID, ContentView::EditorMode::edit);
            QVERIFY(app.contentView()->isCovered());
            for (QDialog* sheet : main->findChildren<QDialog*>())
                if (sheet->isVisible())
                    active = sheet;
            QVERIFY(active != main);
        } else if (open == u"editor") {
            app.openCaptionEditor(f.projectID, false);
            active = app.captionEditorWindows().value(f.projectID);
            QVERIFY(active);
        }
        active->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(active));
        const bool withPopup = open.endsWith(u"popup");
        if (withPopup) {
            QMenu* menu = LumaroContextMenuBuilder::menu(
                { LumaroContextMenuItem::button(QStringLiteral("Rename"), [] {}) }, active);
            menu->popup(active->mapToGlobal(QPoint(40, 40)));
            QVERIFY(QTest::qWaitForWindowExposed(menu));
            QCOMPARE(QApplication::activePopupWidget(), menu);
        }
        // The main window stays on the screen until the run ends (editors and the settings window
        // close first, as their own close does).
        bool mainHiddenBeforeTheEnd = false;
        QObject watcher;
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, &watcher,
            [&] { mainHiddenBeforeTheEnd = !main->isVisible(); });
        bool popupOpen = false;
        QTimer::singleShot(0, &app, [&] {
            popupOpen = QApplication::activePopupWidget() != nullptr;
            if (!byKey) {
                app.requestQuit();
                return;
            }
            // The key goes where the keyboard is: an open popup, else the focus window. A display
            // hands the keyboard of a window that a dialog covers on to the dialog (the offscreen
            // platform may leave it with the window, where Qt drops every key).
            QWindow* target = QGuiApplication::focusWindow();
            QWidget* modal = QApplication::activeModalWidget();
            if (modal && target && target != modal->windowHandle() && QGuiApplication::modalWindow())
                target = modal->windowHandle();
            if (QWidget* popup = QApplication::activePopupWidget()) {
                QTest::keyClick(popup, Qt::Key_Q, Qt::ControlModifier);
                return;
            }
            QTest::keyClick(target, Qt::Key_Q, Qt::ControlModifier);
        });
        QCOMPARE(runUntilExit(), 0);
        QCOMPARE(popupOpen, withPopup);
        QVERIFY(!mainHiddenBeforeTheEnd);
        QVERIFY(!QApplication::activePopupWidget());
    }

    // Quit with a caption editor that holds unsaved changes shows its question, in that editor,
    // from whichever window it came; the learner's answer decides.
    void quitAsksAboutAnUnsavedEditorFromAnyWindow_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<bool>("discards");
        QTest::newRow("from the editor, discarded") << "editor" << true;
        QTest::newRow("from the editor, kept") << "editor" << false;
        QTest::newRow("from the settings window, discarded") << "settings" << true;
    }
    void quitAsksAboutAnUnsavedEditorFromAnyWindow()
    {
        QFETCH(QString, from);
        QFETCH(bool, discards);
        AppWithAnEditor f;
        LumaroApplication& app = f.app;
        QVERIFY(f.window);
        auto* view = qobject_cast<CaptionEditorWindowView*>(f.window->centralWidget());
        QVERIFY(view && view->isShowingEditor());
        view->controller()->addSegmentAtPlayhead();
        QWidget* active = f.window;
        if (from == u"settings") {
            app.showSettingsWindow();
            active = app.settingsWindow();
        }
        active->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(active));
        bool asked = false;
        QTimer::singleShot(0, &app, [&] {
            QTest::keyClick(active->windowHandle(), Qt::Key_Q, Qt::ControlModifier);
            QTimer::singleShot(0, &app, [&] {
                asked = f.window->isVisible() && answerDiscardQuestion(view, discards);
                if (!asked || discards)
                    return;
                QTimer::singleShot(0, &app, [] { QCoreApplication::exit(2); });
            });
        });
        QCOMPARE(runUntilExit(), discards ? 0 : 2);
        QVERIFY(asked);
        if (!discards) {
            QVERIFY(app.captionEditorWindows().contains(f.projectID));
            QVERIFY(view->hasUnsavedChanges());
            QVERIFY(app.mainWindow()->isVisible());
        }
    }

    // Ctrl+S in a caption editor of a long project, then at once the editor closed or Quit: the close
    // or the quit follows the save on the event loop (the GUI thread never waits for it), and the save
    // is on disk. A draft as it was opened has nothing unsaved and closes at once, the save still being
    // written.
    void aSaveUnderWayHoldsNeitherCloseNorQuit_data()
    {
        QTest::addColumn<bool>("edited");
        QTest::addColumn<bool>("quits");
        QTest::newRow("line 1 edited, closed") << true << false;
        QTest::newRow("line 1 edited, Quit") << true << true;
        QTest::newRow("as opened, closed") << false << false;
        QTest::newRow("as opened, Quit") << false << true;
    }
    void aSaveUnderWayHoldsNeitherCloseNorQuit()
    {
        QFETCH(bool, edited);
        QFETCH(bool, quits);
        AppWithALesson f(1.0);
        LumaroApplication& app = f.app;
        ProjectStore& store = app.store();
        const int count = 2000;
        QByteArray srt;
        for (int i = 0; i < count; ++i)
            srt += QStringLiteral("%1\n00:%2:%3,000 --> 00:%2:%3,800\nLine %1\n\n")
                       .arg(i + 1)
                       .arg(i / 60, 2, 10, QChar(u'0'))
                       .arg(i % 60, 2, 10, QChar(u'0'))
                       .toUtf8();
        store.importCaption(
            TempStorageRoot::writeFile(f.home.scratch() + QStringLiteral("/long.srt"), srt), f.projectID);
        QVERIFY(test::waitForProcessing(store, f.projectID));
        QCOMPARE(store.project(f.projectID)->clips.size(), count);
        app.openCaptionEditor(f.projectID, false);
        QPointer<CaptionEditorWindow> window = app.captionEditorWindows().value(f.projectID);
        QVERIFY(window);
        auto* view = qobject_cast<CaptionEditorWindowView*>(window->centralWidget());
        QVERIFY(view && view->isShowingEditor());
        CaptionEditorController* controller = view->controller();
        QCOMPARE(controller->segments().size(), count);
        if (edited) {
            CaptionDraftSegment line = controller->segments().first();
            controller->clickSegment(line.id, Qt::NoModifier);
            line.text = QStringLiteral("Line one");
            controller->updatePrimarySegment(line);
        }
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        const quint64 waits = store.editorSaveWaits();
        QTest::keyClick(view, Qt::Key_S, Qt::ControlModifier);
        QVERIFY(store.isSavingEditorDraft(f.projectID));
        if (quits) {
            // The quit runs inside the event loop, as from the menu.
            QTimer::singleShot(0, &app, [&] { QTest::keyClick(view, Qt::Key_Q, Qt::ControlModifier); });
            QCOMPARE(runUntilExit(), 0);
            QVERIFY(!store.isSavingEditorDrafts());
        } else {
            window->close();
            QVERIFY(test::waitFor([&] { return !window; }, "the editor to close"));
            QVERIFY(test::waitFor([&] { return !store.isSavingEditorDrafts(); }, "the save to land"));
        }
        QCOMPARE(store.editorSaveWaits(), waits);
        store.waitForPendingSaves();
        const ClipProject p = *store.project(f.projectID);
        QCOMPARE(p.captionFileName.value_or(QString()), QStringLiteral("caption-editor.lrc"));
        const QByteArray saved = TempStorageRoot::readFile(*p.captionFilePath);
        QVERIFY(saved.contains(edited ? "Line one\n" : "Line 1\n"));
        QVERIFY(saved.contains("Line 2000\n"));
        QCOMPARE(ProjectStorage(f.home.root()).loadProjects().value(0).captionFileName, p.captionFileName);
    }
};

QTEST_MAIN(TestShell)
#include "tst_shell.moc"
