// A termination signal (a logout, a shutdown, a service manager, Ctrl+C) ends the application within
// 5 s without asking anything, once the store's owed writes are on disk, also while a caption editor
// holds an unsaved change; input still queued when it comes is dropped, and the locks and the socket
// go as at a quit. The application runs as main() builds it, in a process of its own (this program
// started again in its child role, or the shipped program), and the signal comes from outside, as a
// logout sends it.
#include "app/LumaroApplication.h"
#include "app/SingleInstance.h"
#include "app/TerminationSignals.h"
#include "media/MpvMediaPlayer.h"
#include "store/ProjectStorage.h"
#include "store/ProjectStore.h"
#include "ShippedProgram.h"
#include "support/TempStorageRoot.h"
#include "support/WavGenerator.h"
#include "ui/editor/CaptionEditorController.h"
#include "ui/editor/CaptionEditorWindowView.h"
#include "ui/kit/ConfirmationDialog.h"
#include "ui/kit/LumaroApplicationLook.h"
#include "ui/main/ContentView.h"
#include "ui/study/ClipListPanel.h"
#include "ui/study/ClipListView.h"
#include "ui/study/ProjectDetailsView.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>
#include <QThread>

#include <clocale>
#include <csignal>
#include <cstdio>

#ifndef LUMARO_TIMEOUT_SCALE
#define LUMARO_TIMEOUT_SCALE 1
#endif

using namespace lumaro;

namespace {

constexpr const char* kChildRole = "LUMARO_TERMINATION_CHILD";
const QString kOwedName = QStringLiteral("Renamed just before the logout");
// Keys typed ahead: this many rounds of Down, Return, M; the signal comes after the first few.
constexpr int kKeyRounds = 6;
constexpr int kRoundsBeforeSignal = 2;

// The child: the application with a project whose caption editor holds an unsaved change, in the
// state `scenario` names. It says "ready" once the signal may come, and ends as the application does.
int runChild(int argc, char** argv, const QString& scenario)
{
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    lumaroApplyApplicationLook(&app);
    QApplication::setQuitOnLastWindowClosed(false);
    const auto fail = [](const char* why) {
        std::fprintf(stderr, "child: %s\n", why);
        return 3;
    };

    // As started under nohup: the hang-up signal was ignored before the application began.
    if (scenario == u"hang-up ignored")
        ::signal(SIGHUP, SIG_IGN);
    TerminationSignals terminationSignals;
    // Each signal the application takes is told, before it starts the end.
    QObject::connect(&terminationSignals, &TerminationSignals::received, [](int signal) {
        std::printf("received %d\n", signal);
        std::fflush(stdout);
    });
    MpvMediaPlayerFactory players { MpvMediaPlayer::Options { QStringLiteral("null"), QStringLiteral("null") } };
    if (scenario == u"during the start") {
        // As main() has it: a signal before the loop runs ends the process at once, taking the
        // lock (here a file of its own) with it.
        terminationSignals.endAtOnceUntilRunning({ qEnvironmentVariable("LUMARO_TERMINATION_SCRATCH") + "/held.lock" });
        LumaroApplication lumaro { LumaroApplication::Options { nullptr, &players, false, {} } };
        lumaro.quitOnTerminationSignals(terminationSignals);
        // The library is loaded; the window is not built yet.
        ::raise(SIGTERM);
        lumaro.start();
        std::printf("ready\n");
        std::fflush(stdout);
        return QApplication::exec();
    }
    LumaroApplication lumaro { LumaroApplication::Options { nullptr, &players, false, {} } };
    lumaro.quitOnTerminationSignals(terminationSignals);
    lumaro.start();
    ProjectStore& store = lumaro.store();
    const QUuid id = store.createProject(QStringLiteral("Lesson"));
    store.importMedia(
        test::writeToneWav(qEnvironmentVariable("LUMARO_TERMINATION_SCRATCH"), QStringLiteral("lesson.wav"), 1.0), id);
    store.waitForImports();
    store.waitForPendingSaves();

    if (scenario == u"processing written") {
        // A caption file is imported; its processing lands, and the list that holds its clips is on
        // its way to the disk (a large library's write takes seconds) when the signal comes.
        const QString captions = qEnvironmentVariable("LUMARO_TERMINATION_SCRATCH") + QStringLiteral("/lesson.srt");
        QFile file(captions);
        if (!file.open(QIODevice::WriteOnly)
            || file.write("1\n00:00:00,100 --> 00:00:00,300\none\n\n2\n00:00:00,400 --> 00:00:00,600\ntwo\n\n"
                          "3\n00:00:00,700 --> 00:00:00,900\nthree\n")
                <= 0)
            return fail("no caption file");
        file.close();
        // Once the processing has landed, before its list is handed over: the list that says the
        // project is being processed is on disk, and the one with the clips is held at the disk.
        bool held = false;
        QObject::connect(&store, &ProjectStore::projectsChanged, &app, [&store, id, &held] {
            if (held || store.project(id)->processStatus != ProcessStatus::completed)
                return;
            held = true;
            store.storage().waitForPendingSaves();
            store.storage().setBeforeProjectsWrite([] { QThread::sleep(600); });
            QTimer::singleShot(0, [] {
                std::printf("ready\n");
                std::fflush(stdout);
            });
        });
        store.importCaption(captions, id);
        return QApplication::exec();
    }
    const bool keys = scenario == u"keys queued";
    if (scenario == u"journal owed" || scenario == u"hang-up ignored" || keys) {
        // Clips with marks and passes in the journal, not yet folded into the library file.
        const QString captions = qEnvironmentVariable("LUMARO_TERMINATION_SCRATCH") + QStringLiteral("/lesson.lrc");
        QFile file(captions);
        const QByteArray lines = keys ? "[00:00.10]1\n[00:00.20]2\n[00:00.30]3\n[00:00.40]4\n[00:00.50]5\n"
                                        "[00:00.60]6\n[00:00.70]7\n[00:00.80]8\n[00:00.90]9\n"
                                      : "[00:00.20]one\n[00:00.50]two\n[00:00.80]three\n";
        if (!file.open(QIODevice::WriteOnly) || file.write(lines) <= 0)
            return fail("no caption file");
        file.close();
        store.importCaption(captions, id);
        QElapsedTimer waited;
        waited.start();
        while (store.project(id)->processStatus != ProcessStatus::completed && waited.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        const ClipProject p = *store.project(id);
        if (p.clips.size() != lines.count('\n'))
            return fail("no clips");
        if (keys) {
            // The study screen, its clip list holding the keyboard.
            ContentView* view = lumaro.contentView();
            view->open(id, std::nullopt, ReturnDestination::library);
            ClipListView* list = nullptr;
            (void)QTest::qWaitFor([&] {
                auto* page = qobject_cast<ProjectDetailsView*>(view->currentPage());
                list = page ? page->contentsPanel()->listView() : nullptr;
                return list && list->isVisible();
            });
            if (!list)
                return fail("no clip list");
            list->window()->activateWindow();
            if (!QTest::qWaitForWindowActive(list->window()))
                return fail("no active window");
            list->setFocus(Qt::OtherFocusReason);
            // What the learner has seen marked when the end starts.
            QObject::connect(&terminationSignals, &TerminationSignals::received, [&store, id] {
                int learned = 0;
                const auto project = store.project(id);
                for (const ClipEntry& clip : project->clips)
                    learned += clip.status == ClipStatus::learned;
                std::printf("learned %d\n", learned);
                std::fflush(stdout);
            });
            // Each key waits in the queue for the one before it, as keys typed ahead of a busy window
            // do; the signal comes between two of them.
            QWindow* window = list->window()->windowHandle();
            for (int round = 0; round < kKeyRounds; ++round) {
                if (round == kRoundsBeforeSignal)
                    QTimer::singleShot(0, &app, [] { ::raise(SIGTERM); });
                for (const Qt::Key key : { Qt::Key_Down, Qt::Key_Return, Qt::Key_M })
                    QTimer::singleShot(0, window, [window, key] { QTest::keyClick(window, key); });
            }
            return QApplication::exec();
        }
        // The clips are on disk whole; each mark and pass after this is a line in the journal.
        store.waitForPendingSaves();
        for (const ClipEntry& clip : p.clips) {
            store.markClip(clip.id, id, ClipStatus::learned);
            store.recordLumaro(clip.id, id);
        }
        store.waitForPendingSaves();
    } else if (scenario == u"ending held") {
        // The end waits for an owed write that takes long (a disk that stalls).
        store.storage().setBeforeProjectsWrite([] { QThread::sleep(600); });
        store.updateProjectName(id, kOwedName);
    }
    if (scenario == u"journal owed" || scenario == u"hang-up ignored" || scenario == u"ending held") {
        QTimer::singleShot(0, &app, [] {
            std::printf("ready\n");
            std::fflush(stdout);
        });
        return QApplication::exec();
    }

    if (scenario == u"quit cancelled") {
        // Ctrl+Q while changes could not be saved, and Cancel on the question that asks first.
        const QString file = store.storage().projectsFileURL();
        QFile::remove(file);
        QDir().mkpath(file);
        store.updateProjectName(id, QStringLiteral("Not saved"));
        lumaro.requestQuit();
        LumaroConfirmationDialog* question = lumaro.unsavedChangesQuestion();
        if (!question)
            return fail("no question at Quit");
        question->runCancel();
    }

    lumaro.openCaptionEditor(id, false);
    CaptionEditorWindow* window = lumaro.captionEditorWindows().value(id);
    auto* view = window ? qobject_cast<CaptionEditorWindowView*>(window->centralWidget()) : nullptr;
    if (!view || !view->isShowingEditor())
        return fail("no caption editor");
    view->controller()->addSegmentAtPlayhead();
    if (scenario == u"failed save") {
        // The editor's file can't be written (as on a full disk): the draft stays unsaved.
        QDir().mkpath(
            store.storage().directory(ImportedFileCategory::captions, id) + QStringLiteral("/caption-editor.lrc"));
        if (view->controller()->saveToProject()) {
            // The file is written off the GUI thread: its failure comes with the save's outcome.
            (void)QTest::qWaitFor([&] { return !view->controller()->isSaving(); }, 30000);
            if (view->controller()->isSaving() || view->controller()->errorMessage().isEmpty())
                return fail("the save went through");
        }
    } else if (scenario == u"question showing") {
        // The learner's own close asks, and the question is on screen.
        window->close();
        if (!view->discardConfirmation()->isPresentedState())
            return fail("no question at close");
    }
    if (!view->hasUnsavedChanges())
        return fail("nothing unsaved");
    if (scenario != u"quit cancelled") {
        // A change still on its way to the disk when the signal comes.
        store.storage().setBeforeProjectsWrite([] { QThread::msleep(300); });
        store.updateProjectName(id, kOwedName);
    }

    QTimer::singleShot(0, &app, [] {
        std::printf("ready\n");
        std::fflush(stdout);
    });
    return QApplication::exec();
}

// Starts the child in `scenario` on `home`'s storage; true once it says "ready".
bool startChild(QProcess& child, const TempStorageRoot& home, const QString& scenario)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kChildRole), scenario);
    env.insert(QStringLiteral("LUMARO_TERMINATION_SCRATCH"), home.scratch());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.base());
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {});
    if (!child.waitForStarted(30000))
        return false;
    // Building the application may take long on a busy machine.
    return QTest::qWaitFor(
               [&] { return child.canReadLine() || child.state() != QProcess::Running; }, 60000 * LUMARO_TIMEOUT_SCALE)
        && child.readLine() == "ready\n";
}

// The files a run of the shipped program on `home` holds while it runs: the runtime folder's lock and
// socket and the library's lock.
QStringList heldFiles(const TempStorageRoot& home)
{
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(home.base()));
    const QStringList files { SingleInstance::runtimeLockPath(home.root()),
        SingleInstance::runtimeSocketPath(home.root()), SingleInstance::lockPath(home.root()) };
    savedRuntime.isNull() ? qunsetenv("XDG_RUNTIME_DIR") : qputenv("XDG_RUNTIME_DIR", savedRuntime);
    return files;
}

// Waits for the child's end, which must come; it is killed when it does not.
bool childEnds(QProcess& child)
{
    if (child.waitForFinished(test::mustHappenWithin(30000)))
        return true;
    child.kill();
    child.waitForFinished();
    return false;
}

} // namespace

class TestTermination : public QObject {
    Q_OBJECT

    // The project of the journal's scenario with each of its clips marked and passed once.
    static void verifyEveryMarkShown(const TempStorageRoot& home)
    {
        const QList<ClipProject> saved = ProjectStorage(home.root()).loadProjects();
        QCOMPARE(saved.size(), 1);
        QCOMPARE(saved[0].clips.size(), 3);
        for (const ClipEntry& clip : saved[0].clips) {
            QCOMPARE(clip.status, ClipStatus::learned);
            QCOMPARE(clip.loopCount, 1);
        }
    }

private Q_SLOTS:
    void signalEndsTheRunWithoutAsking_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<QString>("scenario");
        QTest::newRow("SIGTERM, unsaved editor change") << int(SIGTERM) << "unsaved";
        QTest::newRow("SIGINT, unsaved editor change") << int(SIGINT) << "unsaved";
        QTest::newRow("SIGHUP, unsaved editor change") << int(SIGHUP) << "unsaved";
        QTest::newRow("SIGTERM, discard question showing") << int(SIGTERM) << "question showing";
        QTest::newRow("SIGTERM, after a failed editor save") << int(SIGTERM) << "failed save";
        QTest::newRow("SIGTERM, after Cancel on the quit question") << int(SIGTERM) << "quit cancelled";
    }
    void signalEndsTheRunWithoutAsking()
    {
        QFETCH(int, signal);
        QFETCH(QString, scenario);
        TempStorageRoot home;
        QVERIFY(QDir().mkpath(home.scratch()));
        QProcess child;
        QVERIFY(startChild(child, home, scenario));

        QElapsedTimer clock;
        clock.start();
        QVERIFY(::kill(pid_t(child.processId()), signal) == 0);
        // Within 5 s (more under the sanitizers): a run that waits for a question never ends.
        const bool ended = child.waitForFinished(5000 * LUMARO_TIMEOUT_SCALE);
        const qint64 took = clock.elapsed();
        if (!ended) {
            child.kill();
            child.waitForFinished();
        }
        QVERIFY2(ended, qPrintable(QStringLiteral("still running %1 ms after the signal").arg(took)));
        qInfo("ended %lld ms after the signal", took);
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);

        // The owed write is on disk; the unsaved caption draft is dropped.
        if (scenario == u"quit cancelled")
            return; // nothing could be saved
        const QList<ClipProject> saved = ProjectStorage(home.root()).loadProjects();
        QCOMPARE(saved.size(), 1);
        QCOMPARE(saved[0].name, kOwedName);
        QVERIFY(!saved[0].captionFilePath);
    }

    // The end on a signal is bounded: the journal of marks and passes is not folded into the library
    // file (it is on disk already, and the next start applies it), also when the signal comes while
    // that start still loads.
    void theJournalIsLeftForTheNextStart()
    {
        TempStorageRoot home;
        QVERIFY(QDir().mkpath(home.scratch()));
        QProcess child;
        QVERIFY(startChild(child, home, QStringLiteral("journal owed")));
        const QString projectsFile = home.root() + QStringLiteral("/projects.json");
        const QString journal = home.root() + QStringLiteral("/.projects.journal");
        const QByteArray fileBefore = TempStorageRoot::readFile(projectsFile);
        const QByteArray journalBefore = TempStorageRoot::readFile(journal);
        QVERIFY(journalBefore.count('\n') > 3);

        QVERIFY(::kill(pid_t(child.processId()), SIGTERM) == 0);
        QVERIFY(childEnds(child));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        // Not folded at the end.
        QCOMPARE(TempStorageRoot::readFile(projectsFile), fileBefore);
        QCOMPARE(TempStorageRoot::readFile(journal), journalBefore);
        // The next start shows every mark and pass.
        verifyEveryMarkShown(home);

        // A signal during that start, before its loop runs, ends it at once; its lock goes and
        // the journal stays for the start after.
        const QString held = TempStorageRoot::writeFile(home.scratch() + QStringLiteral("/held.lock"), "1");
        QProcess starting;
        QVERIFY(!startChild(starting, home, QStringLiteral("during the start")));
        QVERIFY(starting.state() == QProcess::NotRunning || childEnds(starting));
        QCOMPARE(starting.exitStatus(), QProcess::NormalExit);
        QCOMPARE(starting.exitCode(), 0);
        QCOMPARE(starting.readAll(), QByteArray());
        QVERIFY(!QFileInfo::exists(held));
        QCOMPARE(TempStorageRoot::readFile(journal), journalBefore);
        verifyEveryMarkShown(home);
    }

    // The end does not wait for a list that only adds what a processing run made (a large import's
    // clips, seconds to write): the next start processes the project again from its files, and
    // shows the same clips.
    void theEndDoesNotWaitForAProcessingOutcome()
    {
        TempStorageRoot home;
        QVERIFY(QDir().mkpath(home.scratch()));
        QProcess child;
        QVERIFY(startChild(child, home, QStringLiteral("processing written")));
        QElapsedTimer clock;
        clock.start();
        QVERIFY(::kill(pid_t(child.processId()), SIGTERM) == 0);
        // Generous for a busy machine; the held write would keep the process for ten minutes.
        QVERIFY(childEnds(child));
        qInfo("ended %lld ms after the signal", clock.elapsed());
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);

        // The next start processes it again.
        ProjectStore store { ProjectStorage(home.root()) };
        QCOMPARE(store.projects().size(), 1);
        const QUuid id = store.projects().first().id;
        QVERIFY(QTest::qWaitFor(
            [&] { return store.project(id)->processStatus == ProcessStatus::completed; }, test::mustHappenWithin()));
        QStringList lines;
        const auto project = store.project(id);
        for (const ClipEntry& clip : project->clips)
            lines << clip.text;
        QCOMPARE(lines, QStringList({ "one", "two", "three" }));
        store.waitForPendingSaves();
        QCOMPARE(ProjectStorage(home.root()).loadProjects().value(0).clips.size(), 3);
    }

    // Keys still queued when the signal comes are dropped: the end does not wait for them, and what
    // they would have done is not done. Every mark made before the signal is kept.
    void queuedKeysAreDroppedAtTheSignal()
    {
        TempStorageRoot home;
        QVERIFY(QDir().mkpath(home.scratch()));
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kChildRole), QStringLiteral("keys queued"));
        env.insert(QStringLiteral("LUMARO_TERMINATION_SCRATCH"), home.scratch());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.base());
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(childEnds(child));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        // The marks made before the signal, one a round, are what the learner saw, and all of them
        // are on disk; none of the rounds still queued marked anything.
        QCOMPARE(child.readAll(),
            QByteArray("received ") + QByteArray::number(SIGTERM) + "\nlearned "
                + QByteArray::number(kRoundsBeforeSignal) + '\n');
        const QList<ClipProject> saved = ProjectStorage(home.root()).loadProjects();
        QCOMPARE(saved.size(), 1);
        int learned = 0;
        for (const ClipEntry& clip : saved[0].clips)
            learned += clip.status == ClipStatus::learned;
        QCOMPARE(learned, kRoundsBeforeSignal);
    }

    // The shipped program, ended by a signal, leaves no lock and no socket behind, in the runtime
    // folder or in the library; the next launch starts as after a quit.
    void aSignalLeavesNoLockBehind_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGHUP") << int(SIGHUP);
    }
    void aSignalLeavesNoLockBehind()
    {
        QFETCH(int, signal);
        TempStorageRoot home;
        const QStringList left = heldFiles(home);

        QProcess first;
        QVERIFY(test::launchAndWaitForAnswer(first, home));
        for (const QString& path : left)
            QVERIFY2(QFileInfo::exists(path), qPrintable(path));
        QVERIFY(::kill(pid_t(first.processId()), signal) == 0);
        QVERIFY(childEnds(first));
        QCOMPARE(first.exitStatus(), QProcess::NormalExit);
        QCOMPARE(first.exitCode(), 0);
        for (const QString& path : left)
            QVERIFY2(!QFileInfo::exists(path), qPrintable(path + QStringLiteral(" is left")));

        // The next launch holds the locks and answers on its socket.
        QProcess second;
        QVERIFY(test::launchAndWaitForAnswer(second, home));
        QVERIFY(::kill(pid_t(second.processId()), SIGTERM) == 0);
        QVERIFY(childEnds(second));
        QCOMPARE(second.exitCode(), 0);
    }

    // A signal that comes the moment the library's lock is taken, before the application is made (the
    // ending not yet set up), still ends the run as at any other time: nothing left behind.
    void aSignalDuringTheStartLeavesNoLockBehind_data() { aSignalLeavesNoLockBehind_data(); }
    void aSignalDuringTheStartLeavesNoLockBehind()
    {
        QFETCH(int, signal);
        TempStorageRoot home;
        const QStringList left = heldFiles(home);

        QProcess process;
        QVERIFY(test::launch(process, home));
        QElapsedTimer waited;
        waited.start();
        while (!QFileInfo::exists(SingleInstance::lockPath(home.root())) && process.state() == QProcess::Running
            && waited.elapsed() < test::mustHappenWithin(30000))
            QThread::usleep(200);
        QVERIFY2(QFileInfo::exists(SingleInstance::lockPath(home.root())), "the library's lock was never taken");
        QVERIFY(::kill(pid_t(process.processId()), signal) == 0);
        QVERIFY(childEnds(process));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
        for (const QString& path : left)
            QVERIFY2(!QFileInfo::exists(path), qPrintable(path + QStringLiteral(" is left")));
    }

    // A second launch beside an instance that does not answer (stopped: hung, or still loading a
    // large library) waits for its answer holding no lock: a signal ends it at once, leaving the
    // running instance's lock and socket as they are.
    void aSecondLaunchWaitingForAnAnswerEndsAtOnce_data() { aSignalLeavesNoLockBehind_data(); }
    void aSecondLaunchWaitingForAnAnswerEndsAtOnce()
    {
        QFETCH(int, signal);
        TempStorageRoot home;
        QProcess first;
        QVERIFY(test::launchAndWaitForAnswer(first, home));
        const pid_t firstPid = pid_t(first.processId());
        QVERIFY(::kill(firstPid, SIGSTOP) == 0);
        const auto endFirst = qScopeGuard([&] {
            ::kill(firstPid, SIGCONT);
            ::kill(firstPid, SIGTERM);
            childEnds(first);
        });

        QProcess second;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.dataHome());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.configHome());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.base());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        second.setProcessEnvironment(env);
        second.start(QStringLiteral(LUMARO_BINARY), {});
        QVERIFY(second.waitForStarted(test::mustHappenWithin(30000)));
        // Once main() holds or takes the signals (before that, the default action would end it
        // anyway); where it is then, until the answer's wait ends, does not matter.
        const QString status = QStringLiteral("/proc/%1/status").arg(second.processId());
        const auto takesTerm = [&] {
            QFile file(status);
            if (!file.open(QIODevice::ReadOnly))
                return false;
            const QList<QByteArray> lines = file.readAll().split('\n');
            for (const QByteArray& line : lines) {
                if (line.startsWith("SigBlk:") || line.startsWith("SigCgt:")) {
                    const quint64 mask = line.mid(7).trimmed().toULongLong(nullptr, 16);
                    if (mask & (quint64(1) << (SIGTERM - 1)))
                        return true;
                }
            }
            return false;
        };
        QVERIFY(QTest::qWaitFor(takesTerm, test::mustHappenWithin(30000)));
        QElapsedTimer clock;
        clock.start();
        QVERIFY(::kill(pid_t(second.processId()), signal) == 0);
        // Generous for a busy machine; the launch would otherwise wait for the answer (15 s) and end
        // saying that the other instance did not answer.
        QVERIFY(childEnds(second));
        qInfo("ended %lld ms after the signal", clock.elapsed());
        const QByteArray said = second.readAllStandardError();
        QVERIFY2(!said.contains("did not answer"), said.constData());
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        // What the running instance holds stays.
        for (const QString& path : heldFiles(home))
            QVERIFY2(QFileInfo::exists(path), qPrintable(path));
    }

    // A second signal while the end is held ends the process at once.
    void aSecondSignalEndsAtOnce_data()
    {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("second");
        QTest::newRow("SIGTERM, then SIGTERM") << int(SIGTERM) << int(SIGTERM);
        QTest::newRow("SIGTERM, then SIGINT") << int(SIGTERM) << int(SIGINT);
        QTest::newRow("SIGINT, then SIGHUP") << int(SIGINT) << int(SIGHUP);
    }
    void aSecondSignalEndsAtOnce()
    {
        QFETCH(int, first);
        QFETCH(int, second);
        TempStorageRoot home;
        QVERIFY(QDir().mkpath(home.scratch()));
        QProcess child;
        QVERIFY(startChild(child, home, QStringLiteral("ending held")));
        QVERIFY(::kill(pid_t(child.processId()), first) == 0);
        QVERIFY(QTest::qWaitFor([&] { return child.canReadLine(); }, test::mustHappenWithin(30000)));
        QCOMPARE(child.readLine(), QByteArray("received ") + QByteArray::number(first) + '\n');
        // The end now waits for the stalled write; the second signal does not.
        QVERIFY(::kill(pid_t(child.processId()), second) == 0);
        QVERIFY(childEnds(child));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        QCOMPARE(child.exitCode(), second);
    }

    // A signal ignored when the application started (nohup) stays ignored.
    void anIgnoredHangUpStaysIgnored()
    {
        TempStorageRoot home;
        QVERIFY(QDir().mkpath(home.scratch()));
        QProcess child;
        QVERIFY(startChild(child, home, QStringLiteral("hang-up ignored")));
        QVERIFY(::kill(pid_t(child.processId()), SIGHUP) == 0);
        QVERIFY(::kill(pid_t(child.processId()), SIGTERM) == 0);
        QVERIFY(childEnds(child));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        // Only the termination signal was taken.
        QCOMPARE(child.readAll(), QByteArray("received ") + QByteArray::number(SIGTERM) + '\n');
    }
};

int main(int argc, char** argv)
{
    const QString role = qEnvironmentVariable(kChildRole);
    if (!role.isEmpty())
        return runChild(argc, argv, role);
    QApplication app(argc, argv);
    TestTermination test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_termination.moc"
