#include "media/MpvMediaPlayer.h"
#include "media/MpvVideoWidget.h"

#include <QTest>

using namespace lumaro;

// Without OpenGL (the offscreen platform of the test run) the media area is an empty surface.
class TestVideoSurface : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void offscreenDrawsAnEmptySurface()
    {
        QVERIFY(!VideoSurface::openGLAvailable());
        MpvMediaPlayer player(MpvMediaPlayer::Options { QStringLiteral("null") });
        VideoSurface surface;
        surface.resize(320, 180);
        surface.setPlayer(&player);
        surface.show();
        QVERIFY(!surface.videoWidget());
        const QImage image = surface.grab().toImage();
        QCOMPARE(image.pixelColor(160, 90), QColor(Qt::black));
    }
};

QTEST_MAIN(TestVideoSurface)
#include "tst_video_surface.moc"
