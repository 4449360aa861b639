#include "app/LumaroApplication.h"
#include "app/SingleInstance.h"
#include "app/SnapshotMode.h"
#include "store/ProjectStorage.h"
#include "ui/kit/Icons.h"
#include "ui/kit/LumaroStyle.h"

#include <QApplication>
#include <QPointer>
#include <clocale>
#include <cstdio>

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

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Lumaro"));
    QApplication::setApplicationVersion(QStringLiteral(LUMARO_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("lumaro"));
    // libmpv refuses to start under a locale whose decimal separator is not a point.
    std::setlocale(LC_NUMERIC, "C");

    if (snapshot)
        return SnapshotMode::run(*snapshot);

    QPointer<LumaroApplication> running;
    SingleInstance instance(ProjectStorage::defaultRootDirectory(), [&running] {
        if (running)
            running->showMainWindow();
    });
    switch (instance.start()) {
    case SingleInstance::Outcome::primary:
        break;
    case SingleInstance::Outcome::activatedOther:
        return 0;
    case SingleInstance::Outcome::otherNotAnswering:
    case SingleInstance::Outcome::failed:
        std::fprintf(stderr, "%s\n", instance.message().toUtf8().constData());
        return 1;
    }

    // Quitting is decided by the shell (a hidden main window keeps the run going while a
    // status item exists; without one, closing the main window quits).
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/lumaro/lumaro.svg")));
    int status = 0;
    {
        LumaroApplication lumaro;
        running = &lumaro;
        lumaro.start();
        status = QApplication::exec();
    }
    return status;
}
