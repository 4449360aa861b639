// The main window on a real display whose only OpenGL is Mesa's software rasteriser: no page, no
// audio project and no video loads a GL driver (libLLVM alone is tens of MB, and composing the
// window through it cost a fifth of a core while anything moved).
#include "XvfbApp.h"
#include "playback/PlaybackLoopController.h"
#include "playback/ProjectClipSelectionRequest.h"
#include "playback/ProjectPlaybackSession.h"
#include "ui/main/ContentView.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace lumaro;

namespace {

// What of a GL driver this process holds: its libraries mapped, its threads.
QStringList openGLInUse()
{
    QStringList found;
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (maps.open(QIODevice::ReadOnly)) {
        const QByteArray text = maps.readAll();
        for (const char* library : { "libLLVM", "_dri.so", "libgallium", "libGLX_mesa", "libEGL_mesa", "libglapi" })
            if (text.contains(library))
                found << QString::fromLatin1(library);
    }
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().startsWith("llvmpipe"))
            found << QStringLiteral("thread llvmpipe");
    }
    found.removeDuplicates();
    return found;
}

} // namespace

class TestNoOpenGL : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { test::prepareXvfbApp(); }

    void libraryAudioAndVideoLoadNoGLDriver()
    {
        test::XvfbApp x;
        const QString wav = x.tone();
        const QString video = x.video();
        QVERIFY(!wav.isEmpty() && !video.isEmpty());
        QVERIFY(x.start());
        LumaroApplication& app = x.app;
        ContentView* content = app.contentView();
        QVERIFY(QTest::qWaitFor([&] { return content->shownPage() == DetailPage::library; }, test::mustHappenWithin()));
        // The library drawn and on the display: a GL driver would have loaded if anything asked for one.
        QVERIFY(x.painted());
        QVERIFY2(openGLInUse().isEmpty(), qPrintable(openGLInUse().join(QLatin1String(", "))));

        const auto playFor = [&](const QUuid& id) {
            // A line chosen: the project becomes the one the player plays.
            content->open(id, ProjectClipSelectionRequest(id, app.store().project(id)->clips.first().id),
                ReturnDestination::library);
            auto& session = content->playbackSession();
            if (!QTest::qWaitFor(
                    [&] { return session.activeProjectID() == std::optional(id); }, test::mustHappenWithin()))
                return false;
            if (!session.playback().isPlaying())
                content->handlePlaybackAction(LumaroPlaybackAction::playPause);
            return QTest::qWaitFor([&] { return session.playback().isPlaying(); }, test::mustHappenWithin());
        };

        // An audio project playing, its page drawn.
        const QUuid audio = x.project(QStringLiteral("Audio practice"), wav);
        QVERIFY(!audio.isNull());
        QVERIFY(playFor(audio));
        QVERIFY(x.painted());
        QVERIFY2(openGLInUse().isEmpty(), qPrintable(openGLInUse().join(QLatin1String(", "))));

        content->handlePlaybackAction(LumaroPlaybackAction::playPause);
        QVERIFY(QTest::qWaitFor(
            [&] { return !content->playbackSession().playback().isPlaying(); }, test::mustHappenWithin()));

        // A video project: its picture drawn on the study screen, still without OpenGL.
        const QUuid clip = x.project(QStringLiteral("Video practice"), video);
        QVERIFY(!clip.isNull());
        QVERIFY(playFor(clip));
        QVERIFY(x.drawingVideo());
        QVERIFY2(openGLInUse().isEmpty(), qPrintable(openGLInUse().join(QLatin1String(", "))));
    }
};

QTEST_MAIN(TestNoOpenGL)
#include "xvfb_no_opengl.moc"
