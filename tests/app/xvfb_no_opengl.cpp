// The main window on a real display whose only OpenGL is Mesa's software rasteriser: no page, no
// audio project and no video loads a GL driver (libLLVM alone is tens of MB, and composing the
// window through it cost a fifth of a core while anything moved).
#include "../media/VideoEncoding.h"
#include "CurrentDesktop.h"
#include "app/LumaroApplication.h"
#include "media/MpvMediaPlayer.h"
#include "media/MpvVideoWidget.h"
#include "playback/PlaybackLoopController.h"
#include "playback/ProjectClipSelectionRequest.h"
#include "playback/ProjectPlaybackSession.h"
#include "store/ProjectStore.h"
#include "support/TempStorageRoot.h"
#include "support/WavGenerator.h"
#include "ui/main/ContentView.h"

#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QTest>
#include <clocale>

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
    void initTestCase()
    {
        std::setlocale(LC_NUMERIC, "C");
        test::announceCurrentDesktop(0);
    }

    void libraryAudioAndVideoLoadNoGLDriver()
    {
        TempStorageRoot home;
        QVERIFY(home.isValid());
        const QString wav = test::writeToneWav(home.scratch(), QStringLiteral("tone.wav"), 4.0);
        const QString video = home.scratch() + QStringLiteral("/clip.mp4");
        QVERIFY(test::writeTestVideo(video, 4.0, 25));
        const QString srt = TempStorageRoot::writeFile(home.scratch() + QStringLiteral("/clip.srt"),
            "1\n00:00:00,500 --> 00:00:01,500\nFirst line.\n\n2\n00:00:02,000 --> 00:00:03,000\nSecond line.\n");
        MpvMediaPlayerFactory players(MpvMediaPlayer::Options { QStringLiteral("null"), QStringLiteral("null") });
        LumaroApplication app(LumaroApplication::Options { nullptr, &players, false, {} });
        app.start();
        QMainWindow* window = app.mainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        ContentView* content = app.contentView();
        QVERIFY(QTest::qWaitFor([&] { return content->shownPage() == DetailPage::library; }, 3000));
        // Time for the library to be drawn, and for a GL driver to load if anything asked for one.
        QTest::qWait(300);
        QVERIFY2(openGLInUse().isEmpty(), qPrintable(openGLInUse().join(QLatin1String(", "))));

        const auto makeProject = [&](const QString& name, const QString& media) {
            const QUuid id = app.store().createProject(name);
            app.store().importMedia(media, id);
            app.store().waitForImports();
            app.store().importCaption(srt, id);
            return id;
        };
        const auto playFor = [&](const QUuid& id) {
            // A line chosen: the project becomes the one the player plays.
            content->open(id, ProjectClipSelectionRequest(id, app.store().project(id)->clips.first().id),
                ReturnDestination::library);
            auto& session = content->playbackSession();
            if (!QTest::qWaitFor([&] { return session.activeProjectID() == std::optional(id); }, 5000))
                return false;
            if (!session.playback().isPlaying())
                content->handlePlaybackAction(LumaroPlaybackAction::playPause);
            return QTest::qWaitFor([&] { return session.playback().isPlaying(); }, 5000);
        };

        // An audio project playing.
        const QUuid audio = makeProject(QStringLiteral("Audio practice"), wav);
        QVERIFY(QTest::qWaitFor([&] { return app.store().project(audio)->clips.size() == 2; }, 10000));
        QVERIFY(playFor(audio));
        // Time for the playing page to draw, and for a GL driver to load if anything asked for one.
        QTest::qWait(500);
        QVERIFY2(openGLInUse().isEmpty(), qPrintable(openGLInUse().join(QLatin1String(", "))));

        content->handlePlaybackAction(LumaroPlaybackAction::playPause);
        QVERIFY(QTest::qWaitFor([&] { return !content->playbackSession().playback().isPlaying(); }, 5000));

        // A video project: its picture drawn on the study screen, still without OpenGL.
        const QUuid clip = makeProject(QStringLiteral("Video practice"), video);
        QVERIFY(QTest::qWaitFor([&] { return app.store().project(clip)->clips.size() == 2; }, 10000));
        QVERIFY(playFor(clip));
        QVERIFY(QTest::qWaitFor(
            [&] {
                for (auto* widget : window->findChildren<MpvVideoWidget*>())
                    if (widget->isVisible() && widget->framesRendered() > 2)
                        return true;
                return false;
            },
            10000));
        QVERIFY2(openGLInUse().isEmpty(), qPrintable(openGLInUse().join(QLatin1String(", "))));
    }
};

QTEST_MAIN(TestNoOpenGL)
#include "xvfb_no_opengl.moc"
