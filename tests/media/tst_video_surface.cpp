#include "VideoEncoding.h"
#include "media/MpvMediaPlayer.h"
#include "media/MpvVideoWidget.h"

#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <cstring>

using namespace lumaro;

namespace {

// Row by row in this file, so that a sanitizer sees every byte read (Qt's own comparison is not
// instrumented).
bool samePixels(const QImage& a, const QImage& b)
{
    if (a.size() != b.size() || a.format() != b.format())
        return false;
    const size_t row = size_t(a.width()) * size_t(a.depth() / 8);
    for (int y = 0; y < a.height(); ++y)
        if (std::memcmp(a.constScanLine(y), b.constScanLine(y), row) != 0)
            return false;
    return true;
}

// A generated video playing on a shown surface, a few of its frames drawn.
struct PlayingVideo {
    QTemporaryDir dir;
    std::unique_ptr<MpvMediaPlayer> player;
    VideoSurface surface;

    bool start(double seconds)
    {
        const QString video = dir.filePath(QStringLiteral("clip.mp4"));
        if (!test::writeTestVideo(video, seconds, 25))
            return false;
        player = std::make_unique<MpvMediaPlayer>(MpvMediaPlayer::Options { QStringLiteral("null") });
        player->load(video);
        surface.resize(320, 180);
        surface.show();
        surface.setPlayer(player.get());
        if (!surface.videoWidget()->hasRenderContext())
            return false;
        player->play(1.0);
        return QTest::qWaitFor(
            [&] { return surface.videoWidget()->framesRendered() > 3; }, test::mustHappenWithin(15000));
    }
};

} // namespace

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
        PlayingVideo v;
        QVERIFY(v.start(2.0));
        VideoSurface& surface = v.surface;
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
        v.player.reset();
        QVERIFY(!surface.videoWidget()->hasRenderContext());
    }

    // A frame handed out is the caller's: the next frames and a resize (which frees the buffer the
    // widget draws into) leave it as it was.
    void aHeldFrameKeepsItsPicture()
    {
        PlayingVideo v;
        QVERIFY(v.start(4.0));
        VideoSurface& surface = v.surface;
        MpvVideoWidget* widget = surface.videoWidget();
        const QImage held = widget->frame();
        const QImage picture = held.copy();
        QVERIFY(!held.isNull());
        // The test picture's clock and gradient move with every frame: a few later ones differ.
        const int drawn = widget->framesRendered();
        QTRY_VERIFY_WITH_TIMEOUT(widget->framesRendered() > drawn + 3, test::mustHappenWithin(15000));
        QVERIFY(!samePixels(widget->frame(), picture));
        QVERIFY(samePixels(held, picture));
        surface.resize(400, 240);
        const int beforeResize = widget->framesRendered();
        QTRY_VERIFY_WITH_TIMEOUT(widget->framesRendered() > beforeResize + 1, test::mustHappenWithin(15000));
        QCOMPARE(widget->frame().width(), qRound(400 * widget->devicePixelRatioF()));
        QVERIFY(samePixels(held, picture));
        v.player.reset();
    }
};

QTEST_MAIN(TestVideoSurface)
#include "tst_video_surface.moc"
