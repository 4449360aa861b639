#include "VideoEncoding.h"
#include "media/MpvMediaPlayer.h"
#include "media/MpvVideoWidget.h"

#include <QSet>
#include <QTemporaryDir>
#include <QTest>

using namespace lumaro;

// The picture is drawn by mpv's software renderer into a plain widget: it shows wherever widgets
// paint, the offscreen platform of the test run included, with no OpenGL anywhere.
class TestVideoSurface : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void withoutPlayerTheSurfaceIsBlack()
    {
        VideoSurface surface;
        surface.resize(320, 180);
        surface.show();
        QVERIFY(!surface.videoWidget()->hasRenderContext());
        const QImage image = surface.grab().toImage();
        QCOMPARE(image.pixelColor(160, 90), QColor(Qt::black));
    }

    void thePictureIsPaintedAsTheWidget()
    {
        QTemporaryDir dir;
        const QString video = dir.filePath(QStringLiteral("clip.mp4"));
        QVERIFY(test::writeTestVideo(video, 2.0, 25));
        auto player = std::make_unique<MpvMediaPlayer>(MpvMediaPlayer::Options { QStringLiteral("null") });
        player->load(video);
        VideoSurface surface;
        surface.resize(320, 180);
        surface.show();
        surface.setPlayer(player.get());
        QVERIFY(surface.videoWidget()->hasRenderContext());
        player->play(1.0);
        QTRY_VERIFY_WITH_TIMEOUT(surface.videoWidget()->framesRendered() > 3, test::mustHappenWithin(15000));
        // What the widget paints (as the window's backing store gets it) is mpv's picture, opaque:
        // the test picture is colourful, not one flat colour.
        const QImage painted = surface.grab().toImage().convertToFormat(QImage::Format_ARGB32);
        QSet<QRgb> colours;
        for (int y = 4; y < painted.height(); y += 12)
            for (int x = 4; x < painted.width(); x += 12) {
                QCOMPARE(qAlpha(painted.pixel(x, y)), 255);
                colours.insert(painted.pixel(x, y));
            }
        QVERIFY2(colours.size() > 4, qPrintable(QString::number(colours.size())));
        // The player goes first: the render context is freed before its handle.
        player.reset();
        QVERIFY(!surface.videoWidget()->hasRenderContext());
    }
};

QTEST_MAIN(TestVideoSurface)
#include "tst_video_surface.moc"
