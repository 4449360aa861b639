#include "app/LumaroApplication.h"
#include "app/SingleInstance.h"
#include "app/SnapshotMode.h"
#include "app/TerminationSignals.h"
#include "store/ProjectStorage.h"
#include "ui/kit/Icons.h"
#include "ui/kit/LumaroApplicationLook.h"
#include "ui/kit/LumaroStyle.h"
#include "ui/main/ContentView.h"

#include <QApplication>
#include <QPointer>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <memory>
#include <pthread.h>

#ifndef LUMARO_VERSION
#define LUMARO_VERSION "0.0.0"
#endif

int main(int argc, char** argv)
{
    using namespace lumaro;
    const auto snapshot = SnapshotMode::fromEnvironment(QProcessEnvironment::systemEnvironment());
    // Snapshot mode needs no display: without one, it renders on the offscreen platform.
    if (snapshot && qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    // A logout or `kill` that comes before the ending is set up waits for it rather than leaving the
    // locks behind: the signals are held from before the locks are taken (threads started meanwhile
    // keep them held, so they come to this one), except while the launch waits for another
    // instance's answer.
    sigset_t ending;
    sigset_t before;
    sigemptyset(&ending);
    sigemptyset(&before);
    for (const int signal : { SIGTERM, SIGINT, SIGHUP })
        sigaddset(&ending, signal);
    if (!snapshot)
        pthread_sigmask(SIG_BLOCK, &ending, &before);

    // The lock files are made (and synced to the disk) while the application object is made.
    std::future<SingleInstance::AheadLocks> locks;
    if (!snapshot)
        locks = SingleInstance::takeLocksAhead(ProjectStorage::defaultRootDirectory());

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Lumaro"));
    QApplication::setApplicationVersion(QStringLiteral(LUMARO_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("lumaro"));
    // libmpv refuses to start under a locale whose decimal separator is not a point.
    std::setlocale(LC_NUMERIC, "C");
    // Qt's own controls (scroll bars, menus, sliders, tips) in the kit's look, in every window.
    lumaroApplyApplicationLook(&app);

    if (snapshot)
        return SnapshotMode::run(*snapshot);

    QPointer<LumaroApplication> running;
    // A logout, a shutdown or `kill` ends the run at once, asking nothing, once the store's owed
    // writes are made. Built before the instance starts, and kept until the application is gone.
    auto terminationSignals = std::make_unique<TerminationSignals>();
    SingleInstance instance(ProjectStorage::defaultRootDirectory(), [&running] {
        if (running)
            running->reopen();
    });
    // The other instance may take long to answer, or never (a hung one): a signal meanwhile ends this
    // launch at once, taking with it the one lock it may hold by then.
    instance.setWhileWaiting([&](bool waiting) {
        if (waiting) {
            terminationSignals->endAtOnceUntilRunning(instance.heldFiles());
            pthread_sigmask(SIG_SETMASK, &before, nullptr);
        } else {
            pthread_sigmask(SIG_BLOCK, &ending, nullptr);
        }
    });
    switch (instance.start(locks.get())) {
    case SingleInstance::Outcome::primary:
        break;
    case SingleInstance::Outcome::activatedOther:
        return 0;
    case SingleInstance::Outcome::otherNotAnswering:
        std::fprintf(stderr, "%s\n", instance.message().toUtf8().constData());
        return 1;
    case SingleInstance::Outcome::failed:
        // No lock anywhere, and the storage folder can't be written either: nothing this run
        // does can clash with another's, so the library still opens as it can be read.
        std::fprintf(stderr, "%s\n", instance.message().toUtf8().constData());
        break;
    }

    // Quitting is decided by the shell (a hidden main window keeps the run going while a
    // status item exists; without one, closing the main window quits).
    QApplication::setQuitOnLastWindowClosed(false);
    int status = 0;
    {
        // A logout during a long start (a large library, the player library loading) does not wait
        // for the start to finish: nothing the learner did can be owed before the loop runs.
        terminationSignals->endAtOnceUntilRunning(instance.heldFiles());
        // A signal held since the start arrives now.
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
        LumaroApplication::Options options;
        options.storageProblem = instance.storageProblem();
        LumaroApplication lumaro(options);
        running = &lumaro;
        // The icon is drawn from its SVG at every size the window manager may show: not before the
        // first paint. Windows that are open take it when it is set.
        QObject::connect(&lumaro, &LumaroApplication::mainWindowPainted, &lumaro,
            [] { QApplication::setWindowIcon(QIcon(QStringLiteral(":/lumaro/lumaro.svg"))); });
        lumaro.quitOnTerminationSignals(*terminationSignals);
        lumaro.start();
        status = QApplication::exec();
    }
    terminationSignals.reset();
    // The owed writes are made: the socket and the locks go, as at any end, before an end on a signal
    // leaves at once.
    instance.release();
    TerminationSignals::endProcessIfReceived(status);
    return status;
}
