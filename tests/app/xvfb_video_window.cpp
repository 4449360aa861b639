// The main window with a video project, on a real display (Xvfb): the video surface must never
// break the window it lives in, whatever page is shown or dialog opens.
#include "XvfbApp.h"
#include "playback/PlaybackLoopController.h"
#include "playback/ProjectPlaybackSession.h"
#include "support/DefaultsKey.h"
#include "support/KeyValueStore.h"
#include "ui/main/ContentView.h"

#include <QDialog>
#include <QMainWindow>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QWindow>

using namespace lumaro;

namespace {

QStringList& glWarnings()
{
    static QStringList warnings;
    return warnings;
}

QtMessageHandler previousHandler = nullptr;

void recordWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.contains(QLatin1String("makeCurrent")) || message.contains(QLatin1String("context current"))
        || message.contains(QLatin1String("QRhi")))
        glWarnings() << message;
    if (previousHandler)
        previousHandler(type, context, message);
}

// What the display shows over `area` (global coordinates), whichever windows are there.
QImage onScreen(QWidget* anyWindow, const QRect& area)
{
    return anyWindow->screen()
        ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// What the display shows over the window's area, other windows above it included (a grab of the
// window itself may leave out a dialog over it).
QImage onScreen(QWidget* window)
{
    return onScreen(window, QRect(window->mapToGlobal(QPoint(0, 0)), window->size()));
}

QImage painted(QWidget* widget, const QRect& area = QRect())
{
    return widget->grab(area.isNull() ? widget->rect() : area).toImage().convertToFormat(QImage::Format_RGB32);
}

// The top-left `width` x `height` of two pictures agree but for a few pixels (a caret, a moving
// playhead).
bool alike(const QImage& shown, const QImage& expected, int width, int height)
{
    width = std::min({ width, shown.width(), expected.width() });
    height = std::min({ height, shown.height(), expected.height() });
    if (width <= 0 || height <= 0)
        return false;
    int differing = 0;
    for (int y = 0; y < height; y += 2)
        for (int x = 0; x < width; x += 2) {
            const QColor a = shown.pixelColor(x, y);
            const QColor b = expected.pixelColor(x, y);
            if (std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) > 24)
                ++differing;
        }
    return differing < width * height / 4 / 50;
}

bool alike(const QImage& shown, const QImage& expected)
{
    return shown.size() == expected.size() && alike(shown, expected, shown.width(), shown.height());
}

// The menu bar and the sidebar on the display match what the widgets paint there (a window whose
// surface broke shows black, or an old picture).
bool sameOnScreen(QMainWindow* window, const QImage& shown)
{
    return alike(shown, painted(window), 200, 300);
}

} // namespace

class TestVideoWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        test::prepareXvfbApp();
        previousHandler = qInstallMessageHandler(recordWarnings);
    }

    void settingsOverALeftVideoPageClosesCleanly()
    {
        test::XvfbApp x;
        const QString video = x.video();
        QVERIFY(!video.isEmpty());
        QVERIFY(x.start());
        LumaroApplication& app = x.app;
        QMainWindow* window = app.mainWindow();
        ContentView* content = app.contentView();
        // The window's own surface: the video coming and going must never make it anew (that
        // unmaps the learner's window and leaves whatever held the old one drawing into nothing).
        const QPointer<QWindow> surfaceWindow = window->windowHandle();
        const WId nativeWindow = window->winId();

        const QUuid id = x.project(QStringLiteral("Video practice"), video);
        QVERIFY(!id.isNull());

        // The study screen with the picture playing.
        content->open(id, std::nullopt, ReturnDestination::library);
        QVERIFY(QTest::qWaitFor([&] { return content->shownPage() == DetailPage::project; }, test::mustHappenWithin()));
        content->handlePlaybackAction(LumaroPlaybackAction::playPause);
        QVERIFY(QTest::qWaitFor(
            [&] { return content->playbackSession().playback().isPlaying(); }, test::mustHappenWithin()));
        QVERIFY(x.drawingVideo());
        QTest::qWait(200); // time for the window to be made again, which it must not
        QVERIFY(surfaceWindow && window->windowHandle() == surfaceWindow);
        QCOMPARE(window->winId(), nativeWindow);

        // Home, then Settings, then Done.
        // (A display that never shows what the window paints fails the waits: a broken surface
        // stays black or shows an old picture.)
        content->showLibraryRoot();
        QVERIFY2(QTest::qWaitFor([&] { return sameOnScreen(window, onScreen(window)); }, test::mustHappenWithin()),
            "the window on the display is not what it paints");
        app.showSettingsWindow();
        QDialog* settings = app.settingsWindow();
        QVERIFY(settings);
        QVERIFY(QTest::qWaitForWindowExposed(settings, test::mustHappenWithin()));
        // Decided by the dialog's own picture: the library under it may change meanwhile (the player
        // bar's playhead, a counted pass), so a display that merely differs from before says nothing.
        const QRect dialogPlace = QRect(settings->mapToGlobal(QPoint(0, 0)), settings->size())
                                      .intersected(QRect(window->mapToGlobal(QPoint(0, 0)), window->size()));
        QVERIFY(!dialogPlace.isEmpty());
        const QRect dialogOwnPart(settings->mapFromGlobal(dialogPlace.topLeft()), dialogPlace.size());
        QVERIFY2(QTest::qWaitFor([&] { return alike(onScreen(window, dialogPlace), painted(settings, dialogOwnPart)); },
                     test::mustHappenWithin()),
            "the display does not show the settings dialog over the window");
        settings->accept();
        QVERIFY(QTest::qWaitFor([&] { return !app.settingsWindow(); }, test::mustHappenWithin()));
        // The display shows the library again where the dialog was, as the window paints it, menu
        // bar included.
        const QRect windowPart(window->mapFromGlobal(dialogPlace.topLeft()), dialogPlace.size());
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         return sameOnScreen(window, onScreen(window))
                             && alike(onScreen(window, dialogPlace), painted(window, windowPart));
                     },
                     test::mustHappenWithin()),
            "the window on the display is not what it paints");

        // The usage page and a language switch (the menu is built again) over the same window.
        content->open(id, std::nullopt, ReturnDestination::library);
        QVERIFY(QTest::qWaitFor([&] { return content->shownPage() == DetailPage::project; }, test::mustHappenWithin()));
        QTest::qWait(300); // pacing between the pages; the checks below wait for what they see
        content->presentUsage();
        QTest::qWait(400); // as above
        app.defaults().setValue(DefaultsKey::appLanguage, QStringLiteral("japanese"));
        content->refreshLanguage();
        QVERIFY2(QTest::qWaitFor([&] { return sameOnScreen(window, onScreen(window)); }, test::mustHappenWithin()),
            "the window on the display is not what it paints");
        app.defaults().setValue(DefaultsKey::appLanguage, QStringLiteral("english"));
        content->refreshLanguage();
        QTest::qWait(300); // time for warnings, which must not come
        QVERIFY2(glWarnings().isEmpty(), qPrintable(glWarnings().join(QLatin1Char('\n'))));
        QVERIFY(window->windowHandle() == surfaceWindow);
        QCOMPARE(window->winId(), nativeWindow);
    }
};

QTEST_MAIN(TestVideoWindow)
#include "xvfb_video_window.moc"
