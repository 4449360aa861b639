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

// What the display shows of the window, not what the widgets would paint.
// What the display shows over the window's area, other windows above it included (a grab of the
// window itself may leave out a dialog over it).
QImage onScreen(QWidget* window)
{
    const QRect area(window->mapToGlobal(QPoint(0, 0)), window->size());
    return window->screen()
        ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// The menu bar and the sidebar on the display match what the widgets paint there (a window whose
// surface broke shows black, or an old picture).
bool sameOnScreen(QMainWindow* window, const QImage& shown)
{
    const QImage painted = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const int width = std::min({ 200, shown.width(), painted.width() });
    const int height = std::min({ 300, shown.height(), painted.height() });
    int differing = 0;
    for (int y = 0; y < height; y += 2)
        for (int x = 0; x < width; x += 2) {
            const QColor a = shown.pixelColor(x, y);
            const QColor b = painted.pixelColor(x, y);
            if (std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) > 24)
                ++differing;
        }
    return differing < width * height / 4 / 50;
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
        QImage library;
        QVERIFY2(
            QTest::qWaitFor([&] { return sameOnScreen(window, library = onScreen(window)); }, test::mustHappenWithin()),
            "the window on the display is not what it paints");
        app.showSettingsWindow();
        QDialog* settings = app.settingsWindow();
        QVERIFY(settings);
        QVERIFY(QTest::qWaitForWindowExposed(settings, test::mustHappenWithin()));
        QImage withSettings;
        QVERIFY(
            QTest::qWaitFor([&] { return (withSettings = onScreen(window)) != library; }, test::mustHappenWithin()));
        settings->accept();
        QVERIFY(QTest::qWaitFor([&] { return !app.settingsWindow(); }, test::mustHappenWithin()));
        // The display shows the library again, as the window paints it, menu bar included.
        QImage after;
        QVERIFY2(
            QTest::qWaitFor([&] { return sameOnScreen(window, after = onScreen(window)); }, test::mustHappenWithin()),
            "the window on the display is not what it paints");
        QVERIFY(withSettings != after);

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
