// Runs under xvfb-run (a real display): registered by hand in tests/CMakeLists.txt.
#include "VideoEncoding.h"
#include "WindowMapping.h"
#include "media/MpvMediaPlayer.h"
#include "media/MpvVideoWidget.h"
#include "support/WavGenerator.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>
#include <xcb/xcb.h>

using namespace lumaro;
using lumaro::test::setMapped;

class TestVideoWidget : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_video;

private Q_SLOTS:
    void initTestCase()
    {
        m_video = m_dir.filePath(QStringLiteral("test.mp4"));
        QVERIFY(test::writeTestVideo(m_video, 3.0, 25));
    }

    void videoIsDrawnUnderTranslucentWidgets()
    {
        auto player = std::make_unique<MpvMediaPlayer>(MpvMediaPlayer::Options { QStringLiteral("null") });
        player->load(m_video);
        VideoSurface surface;
        surface.resize(320, 240);
        // A translucent bar over the picture, as the study panel lays its glass over it.
        auto* bar = new QLabel(QStringLiteral("bar"), &surface);
        bar->setGeometry(0, 200, 320, 40);
        bar->setStyleSheet(QStringLiteral("background: rgba(255,255,255,120);"));
        surface.show();
        QVERIFY(QTest::qWaitForWindowExposed(&surface, test::mustHappenWithin()));
        bar->raise();
        QVERIFY(surface.videoWidget());
        surface.setPlayer(player.get());
        QTRY_VERIFY(player->isLoaded());
        QTRY_VERIFY(surface.videoWidget()->hasRenderContext());
        player->play(1.0);
        QTRY_VERIFY_WITH_TIMEOUT(surface.videoWidget()->framesRendered() > 3, test::mustHappenWithin(15000));
        // The test picture is colourful: the frame is not one flat colour.
        const QImage frame = surface.videoWidget()->frame();
        QSet<QRgb> colours;
        for (int y = 0; y < frame.height(); y += 16)
            for (int x = 0; x < frame.width(); x += 16)
                colours.insert(frame.pixel(x, y));
        QVERIFY2(colours.size() > 4, qPrintable(QString::number(colours.size())));

        // The player goes first: the render context is freed before its handle, nothing hangs.
        player.reset();
        QVERIFY(!surface.videoWidget()->hasRenderContext());
        QTest::qWait(50); // late wakeups of the gone player arrive: nothing may hang or crash
    }

    void aWebMPassFromTheStartShowsNoBlackFrame()
    {
        // A pass from the start of a WebM reopens the file (its first sound comes before its
        // first frame): the picture must not go black meanwhile.
        const QString webm = m_dir.filePath(QStringLiteral("test.webm"));
        QVERIFY(test::writeTestWebm(webm, 3.0, test::writeToneWav(m_dir.path(), QStringLiteral("tone.wav"), 3.0)));
        auto player = std::make_unique<MpvMediaPlayer>(MpvMediaPlayer::Options { QStringLiteral("null") });
        player->load(webm);
        VideoSurface surface;
        surface.resize(320, 240);
        surface.show();
        QVERIFY(QTest::qWaitForWindowExposed(&surface, test::mustHappenWithin()));
        surface.setPlayer(player.get());
        QTRY_VERIFY(surface.videoWidget()->hasRenderContext());
        QSignalSpy ends(player.get(), &MediaPlayer::endReached);
        QSignalSpy times(player.get(), &MediaPlayer::timeReported);
        // Each frame drawn: how many of a grid of its pixels are black.
        QList<int> blackPixels;
        connect(
            surface.videoWidget(), &MpvVideoWidget::frameRendered, this,
            [&] {
                const QImage frame = surface.videoWidget()->frame();
                int black = 0;
                for (int y = 10; y < 240; y += 20)
                    for (int x = 10; x < 320; x += 20) {
                        const QColor pixel = frame.pixelColor(x, y);
                        black += pixel.red() < 8 && pixel.green() < 8 && pixel.blue() < 8;
                    }
                blackPixels.append(black);
            },
            Qt::DirectConnection);
        player->setEndBoundary(0.4);
        player->seek(0.0);
        player->play(1.0);
        QTRY_COMPARE(ends.size(), 1);
        QTest::qWait(200); // a rest between the passes, as a learner's loop has; no check times it
        blackPixels.clear();
        times.clear();
        player->seek(0.0);
        QTRY_VERIFY(!times.isEmpty());
        QTest::qWait(200); // as above
        player->play(1.0);
        QTRY_COMPARE(ends.size(), 2);
        // The test picture has a few black patches (22 of the 192 points); a black frame has all.
        QVERIFY(!blackPixels.isEmpty());
        for (int black : blackPixels)
            QVERIFY2(black < 100, qPrintable(QString::number(black)));
        player.reset();
    }

    // While the window cannot be painted, mpv's output must not wait for a paint that never comes:
    // every frame is taken without drawing, the pass keeps its pace, and the current frame is
    // drawn once the window shows again.
    void framesAreTakenWhileTheWindowIsUnmapped()
    {
        auto player = std::make_unique<MpvMediaPlayer>(MpvMediaPlayer::Options { QStringLiteral("null") });
        player->load(m_video);
        VideoSurface surface;
        surface.resize(320, 240);
        surface.show();
        QVERIFY(QTest::qWaitForWindowExposed(&surface));
        surface.setPlayer(player.get());
        MpvVideoWidget* widget = surface.videoWidget();
        QTRY_VERIFY(player->isLoaded());
        QTRY_VERIFY(widget->hasRenderContext());
        QTRY_VERIFY(widget->framesRendered() > 0);
        QSignalSpy ends(player.get(), &MediaPlayer::endReached);

        setMapped(&surface, false);
        QTRY_VERIFY(!surface.windowHandle()->isExposed());
        QVERIFY(surface.isVisible()); // what Qt still says of a minimised window
        const int drawn = widget->framesRendered();
        // A pass of 2.5 s of a video without sound, whose clock is the video's: an output that waits
        // for paints makes it late (3.1 s here), and takes no frame.
        player->setEndBoundary(2.5);
        QElapsedTimer pass;
        pass.start();
        player->play(1.0);
        QTRY_COMPARE_WITH_TIMEOUT(ends.size(), 1, test::mustHappenWithin(60000));
        const qint64 passMs = pass.elapsed();
        QVERIFY2(widget->framesTaken() > 10, qPrintable(QString::number(widget->framesTaken())));
        QCOMPARE(widget->framesRendered(), drawn);
        // Only what a stuck output would take: a busy machine may stretch the pass itself.
        QVERIFY2(passMs < 6000, qPrintable(QString::number(passMs)));

        // Shown again, the window gets the frame the player is on, not the one before it went.
        const QImage before = widget->frame();
        setMapped(&surface, true);
        QTRY_VERIFY(surface.windowHandle()->isExposed());
        QTRY_VERIFY(widget->framesRendered() > drawn);
        QVERIFY(widget->frame() != before);
        player.reset();
    }

    void aSurfaceWithoutPlayerIsEmpty()
    {
        VideoSurface surface;
        surface.resize(200, 100);
        surface.show();
        QVERIFY(QTest::qWaitForWindowExposed(&surface, test::mustHappenWithin()));
        QVERIFY(!surface.videoWidget()->hasRenderContext());
        surface.setPlayer(nullptr);
    }
};

QTEST_MAIN(TestVideoWidget)
#include "xvfb_video_widget.moc"
