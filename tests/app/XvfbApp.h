// The application on a virtual X server with mpv's null outputs, and media made for it: what the
// window tests with a playing project share.
#pragma once

#include "../media/VideoEncoding.h"
#include "CurrentDesktop.h"
#include "app/LumaroApplication.h"
#include "media/MpvMediaPlayer.h"
#include "media/MpvVideoWidget.h"
#include "store/ProjectStore.h"
#include "support/TempStorageRoot.h"
#include "support/WaitScale.h"
#include "support/WavGenerator.h"

#include <QEvent>
#include <QMainWindow>
#include <QTest>
#include <QWidget>
#include <clocale>

namespace lumaro::test {

// Once, in initTestCase: mpv needs the C numeric locale, and as under a desktop's window manager
// every window presented goes to the desktop in use.
inline void prepareXvfbApp()
{
    std::setlocale(LC_NUMERIC, "C");
    announceCurrentDesktop(0);
}

// Counts the paints of one window's widgets.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* window)
        : m_window(window)
    {
        qApp->installEventFilter(this);
    }
    int count() const { return m_count; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType()
            && static_cast<QWidget*>(watched)->window() == m_window)
            ++m_count;
        return false;
    }

private:
    QWidget* m_window;
    int m_count = 0;
};

struct XvfbApp {
    TempStorageRoot home;
    MpvMediaPlayerFactory players { MpvMediaPlayer::Options { QStringLiteral("null"), QStringLiteral("null") } };
    LumaroApplication app { LumaroApplication::Options { nullptr, &players, false, {} } };
    std::unique_ptr<PaintCounter> paints;

    // Started, with its main window on the display.
    bool start()
    {
        app.start();
        paints = std::make_unique<PaintCounter>(app.mainWindow());
        return QTest::qWaitForWindowExposed(app.mainWindow(), mustHappenWithin());
    }

    // A 4 s video (25 frames a second) or tone in the scratch folder; empty when it can't be made.
    // Made before start(), so that making them is not counted as the application's doing.
    QString video()
    {
        const QString path = home.scratch() + QStringLiteral("/clip.mp4");
        return home.isValid() && writeTestVideo(path, 4.0, 25) ? path : QString();
    }
    QString tone()
    {
        return home.isValid() ? writeToneWav(home.scratch(), QStringLiteral("tone.wav"), 4.0) : QString();
    }

    // A project of `media` whose two caption lines are cut into clips; a null id when they were not.
    QUuid project(const QString& name, const QString& media)
    {
        const QString srt = TempStorageRoot::writeFile(home.scratch() + QStringLiteral("/clip.srt"),
            "1\n00:00:01,000 --> 00:00:02,000\nFirst line.\n\n2\n00:00:02,500 --> 00:00:03,500\nSecond line.\n");
        const QUuid id = app.store().createProject(name);
        app.store().importMedia(media, id);
        app.store().waitForImports();
        app.store().importCaption(srt, id);
        return QTest::qWaitFor([&] { return app.store().project(id)->clips.size() == 2; }, mustHappenWithin())
            ? id
            : QUuid();
    }

    // The main window's visible video surface once it has drawn a few frames; null when none has.
    MpvVideoWidget* drawingVideo()
    {
        MpvVideoWidget* surface = nullptr;
        // Long: the first frames of a video come slowly on a busy machine.
        (void)QTest::qWaitFor(
            [&] {
                for (auto* widget : app.mainWindow()->findChildren<MpvVideoWidget*>())
                    if (widget->isVisible() && widget->framesRendered() > 2)
                        surface = widget;
                return surface != nullptr;
            },
            mustHappenWithin(30000));
        return surface;
    }

    // Asks the main window to paint and waits until it has, and its picture has gone to the display.
    bool painted()
    {
        const int before = paints->count();
        app.mainWindow()->update();
        if (!QTest::qWaitFor([&] { return paints->count() > before; }, mustHappenWithin()))
            return false;
        QCoreApplication::processEvents();
        return true;
    }
};

} // namespace lumaro::test
