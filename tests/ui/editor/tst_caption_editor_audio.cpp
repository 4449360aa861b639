/*
 * Drives CaptionEditorAudioController against a real mpv player over a 10-second tone that
 * initTestCase writes once. One case instead uses a fake player on a manual clock. Each test
 * builds its own controller and waits for the player to report the duration before seeking or
 * playing, because the duration only arrives later through the event loop. The last test checks
 * where LumaroCaptionEditorWindowPlacement puts successive editor windows.
 */
#include "media/MpvMediaPlayer.h"
#include "support/FakeMediaPlayer.h"
#include "support/WavGenerator.h"
#include "ui/editor/CaptionEditorAudioController.h"
#include "ui/editor/LumaroCaptionEditorWindowPlacement.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <clocale>

using namespace lumaro;

// The editor's audio on libmpv with null outputs and a generated WAV.
class TestCaptionEditorAudio : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_wav;
    MpvMediaPlayerFactory m_factory { MpvMediaPlayer::Options { QStringLiteral("null"), QStringLiteral("null") } };

    // 10.0 is the length of the WAV written in initTestCase, and 0.01 s allows for rounding in the
    // reported duration.
    void waitForDuration(CaptionEditorAudioController& audio) { QTRY_VERIFY(std::abs(audio.duration() - 10.0) < 0.01); }

private Q_SLOTS:
    void initTestCase()
    {
        // libmpv requires the C numeric locale, so it is set before any player is created.
        std::setlocale(LC_NUMERIC, "C");
        m_wav = test::writeToneWav(m_dir.path(), QStringLiteral("tone.wav"), 10.0);
        QVERIFY(!m_wav.isEmpty());
    }

    void configuresOncePerPath()
    {
        // Configuring the same path again keeps the same player and its position and emits
        // playerChanged only once. A path with no file leaves no player, a zero time and duration,
        // and a play that does nothing.
        CaptionEditorAudioController audio(&m_factory);
        QSignalSpy players(&audio, &CaptionEditorAudioController::playerChanged);
        audio.configure(m_wav);
        QVERIFY(audio.player());
        waitForDuration(audio);
        audio.seek(4);
        MediaPlayer* first = audio.player();
        audio.configure(m_wav);
        QCOMPARE(audio.player(), first);
        QCOMPARE(audio.currentTime(), 4.0);
        QCOMPARE(players.size(), 1);

        audio.configure(m_dir.path() + QStringLiteral("/missing.wav"));
        QVERIFY(!audio.player());
        QCOMPARE(audio.currentTime(), 0.0);
        QCOMPARE(audio.duration(), 0.0);
        audio.play(); // nothing to play
        QVERIFY(!audio.isPlaying());
    }

    void playsOnTheClockAndFromTheStartAtTheEnd()
    {
        CaptionEditorAudioController audio(&m_factory);
        audio.configure(m_wav);
        waitForDuration(audio);

        // 9.98 is 0.02 s from the end, and play restarts from 0. At 9.94 (0.06 s from the end)
        // play starts where it is. The restart threshold therefore lies between those two
        // distances.
        audio.seek(10 - 0.02);
        audio.play();
        QCOMPARE(audio.currentTime(), 0.0);
        QVERIFY(audio.isPlaying());
        QSignalSpy ticks(&audio, &CaptionEditorAudioController::currentTimeChanged);
        // Time passing 0.2 s shows the position follows the player while playing.
        QTRY_VERIFY(audio.currentTime() > 0.2);
        audio.pausePlayback();
        QVERIFY(!audio.isPlaying());

        audio.seek(10 - 0.06);
        audio.play();
        QCOMPARE(audio.currentTime(), 10 - 0.06);
        // The player pauses at the end of the media and the controller notices.
        QTRY_VERIFY(!audio.isPlaying());
    }

    void ticksNearTheEnd()
    {
        CaptionEditorAudioController audio(&m_factory);
        audio.configure(m_wav);
        waitForDuration(audio);
        // A tick while paused only moves the time. While playing, the same tick 0.04 s from the
        // end stops playback. A NaN tick is ignored, leaving 9.96, and a seek to a negative time
        // is clamped to 0.
        audio.handleTick(9.96); // paused: only the time
        QCOMPARE(audio.currentTime(), 9.96);
        audio.seek(1);
        audio.play();
        audio.handleTick(9.96);
        QVERIFY(!audio.isPlaying());
        audio.handleTick(std::nan(""));
        QCOMPARE(audio.currentTime(), 9.96);
        audio.seek(-3);
        QCOMPARE(audio.currentTime(), 0.0);
    }

    void volumeReachesEveryPlayer()
    {
        ManualPlaybackClock clock;
        FakeMediaPlayerFactory factory(&clock);
        CaptionEditorAudioController audio(&factory);
        audio.configure(m_wav);
        // A volume set while a player exists reaches it. A volume set with no player (nullopt) is
        // kept and applied to the next player, hence 0.25 after reconfiguring.
        audio.setVolume(0);
        QCOMPARE(static_cast<FakeMediaPlayer*>(audio.player())->volume(), 0.0f);
        audio.configure(std::nullopt);
        audio.setVolume(0.25);
        audio.configure(m_wav);
        QCOMPARE(static_cast<FakeMediaPlayer*>(audio.player())->volume(), 0.25f);
    }

    void windowsCascade_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QRect>("visible");
        QTest::addColumn<QPoint>("origin");
        const QRect large(0, 0, 2560, 1600);
        // cx = (2560 − 1128) / 2 = 716 and cy = (1600 − 752) / 2 = 424 center the window. Each
        // index steps 28 px right and down: index 8 gives +224, index 9 wraps to the center, and a
        // negative index counts as 0. A visible area smaller than the window pins it to that
        // area's top-left corner.
        const int cx = (2560 - 1128) / 2, cy = (1600 - 752) / 2;
        QTest::newRow("first centred") << 0 << large << QPoint(cx, cy);
        QTest::newRow("second steps right and down") << 1 << large << QPoint(cx + 28, cy + 28);
        QTest::newRow("ninth") << 8 << large << QPoint(cx + 224, cy + 224);
        QTest::newRow("tenth starts over") << 9 << large << QPoint(cx, cy);
        QTest::newRow("negative like 0") << -4 << large << QPoint(cx, cy);
        QTest::newRow("narrow frame: left edge") << 3 << QRect(100, 50, 800, 600) << QPoint(100, 50);
    }
    void windowsCascade()
    {
        QFETCH(int, index);
        QFETCH(QRect, visible);
        QFETCH(QPoint, origin);
        // Only the position depends on the index and the visible area; every row expects the size
        // to come back unchanged.
        const QRect frame = LumaroCaptionEditorWindowPlacement::frame(index, QSize(1128, 752), visible);
        QCOMPARE(frame.topLeft(), origin);
        QCOMPARE(frame.size(), QSize(1128, 752));
    }
};

QTEST_GUILESS_MAIN(TestCaptionEditorAudio)
#include "tst_caption_editor_audio.moc"
