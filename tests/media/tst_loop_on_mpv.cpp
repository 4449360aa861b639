#include "media/MpvMediaPlayer.h"
#include "playback/DelayScheduler.h"
#include "playback/PlaybackLoopController.h"
#include "support/WavGenerator.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

using namespace lumaro;

// The loop controller on real libmpv (null outputs) and a generated tone.
class TestLoopOnMpv : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void aClipEndsPausesCountsAndRestarts()
    {
        QTemporaryDir dir;
        const QString wav = test::writeToneWav(dir.path(), QStringLiteral("loop.wav"), 3.0);
        QVERIFY(!wav.isEmpty());

        MpvMediaPlayerFactory factory({ QStringLiteral("null"), QStringLiteral("null") });
        PlaybackLoopController controller(factory, DelayScheduler::system());
        QList<QUuid> passes;
        QElapsedTimer sincePass;
        controller.setOnCompletedLoop([&](const QUuid& id) {
            passes << id;
            sincePass.start();
        });

        ProjectSettings settings;
        controller.configure(wav, settings);
        QVERIFY(controller.player());

        ClipEntry clip;
        clip.id = QUuid::createUuid();
        clip.startTime = 0.5;
        clip.endTime = 1.1;
        controller.selectClip(clip, true);
        QVERIFY(controller.isPlaying());

        QTRY_COMPARE_WITH_TIMEOUT(passes.size(), 1, 10000);
        QCOMPARE(passes.first(), clip.id);
        QVERIFY(!controller.isPlaying());
        QCOMPARE(controller.completedLoopsForSelection(), 1);
        QCOMPARE(controller.currentTime(), 1.1);
        QVERIFY(std::abs(controller.duration() - 3.0) < 0.01);

        // Paused on the clip's end, then about a second later the clip plays again.
        QTRY_VERIFY_WITH_TIMEOUT(controller.isWaitingBetweenLoops(), 5000);
        QVERIFY(std::abs(controller.player()->position() - 1.1) < 0.02);
        QTRY_VERIFY_WITH_TIMEOUT(controller.isPlaying(), 10000);
        QVERIFY(sincePass.elapsed() >= 900);
        QVERIFY(!controller.isWaitingBetweenLoops());
        QTRY_VERIFY_WITH_TIMEOUT(controller.currentTime() < 1.1, 5000);

        QTRY_COMPARE_WITH_TIMEOUT(passes.size(), 2, 10000);
        QCOMPARE(controller.completedLoopsForSelection(), 2);
        controller.pause();
        QVERIFY(!controller.isPlaying());
    }
};

QTEST_GUILESS_MAIN(TestLoopOnMpv)
#include "tst_loop_on_mpv.moc"
