// A termination signal (a logout, a shutdown, a service manager, Ctrl+C) ends the application within
// 5 s without asking anything, once the store's owed writes are on disk, also while a caption editor
// holds an unsaved change. The application runs as main() builds it, in a process of its own (this
// program started again in its child role), and the signal comes from outside, as a logout sends it.
#include "app/LumaroApplication.h"
#include "app/TerminationSignals.h"
#include "media/MpvMediaPlayer.h"
#include "store/ProjectStorage.h"
#include "store/ProjectStore.h"
#include "support/TempStorageRoot.h"
#include "support/WavGenerator.h"
#include "ui/editor/CaptionEditorController.h"
#include "ui/editor/CaptionEditorWindowView.h"
#include "ui/kit/ConfirmationDialog.h"
#include "ui/kit/LumaroApplicationLook.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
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

    TerminationSignals terminationSignals;
    MpvMediaPlayerFactory players { MpvMediaPlayer::Options { QStringLiteral("null"), QStringLiteral("null") } };
    LumaroApplication lumaro { LumaroApplication::Options { nullptr, &players, false, {} } };
    lumaro.quitOnTerminationSignals(terminationSignals);
    lumaro.start();
    ProjectStore& store = lumaro.store();
    const QUuid id = store.createProject(QStringLiteral("Lesson"));
    store.importMedia(test::writeToneWav(qEnvironmentVariable("LUMARO_TERMINATION_SCRATCH"),
                          QStringLiteral("lesson.wav"), 1.0),
        id);
    store.waitForImports();
    store.waitForPendingSaves();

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
        QDir().mkpath(store.storage().directory(ImportedFileCategory::captions, id) + QStringLiteral("/caption-editor.lrc"));
        if (view->controller()->saveToProject())
            return fail("the save went through");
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

} // namespace

class TestTermination : public QObject {
    Q_OBJECT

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
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kChildRole), scenario);
        env.insert(QStringLiteral("LUMARO_TERMINATION_SCRATCH"), home.scratch());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.base());
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForStarted(30000));
        // Building the application may take long on a busy machine.
        QVERIFY(QTest::qWaitFor(
            [&] { return child.canReadLine() || child.state() != QProcess::Running; }, 60000 * LUMARO_TIMEOUT_SCALE));
        QCOMPARE(child.readLine(), QByteArray("ready\n"));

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
