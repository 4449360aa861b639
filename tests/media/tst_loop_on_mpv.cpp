#include "media/MpvMediaPlayer.h"
#include "playback/DelayScheduler.h"
#include "playback/PlaybackLoopController.h"
#include "support/WavGenerator.h"

#include <QElapsedTimer>
#include <QSignalSpy>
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
        struct Pass {
            QUuid id;
            bool playing;
            double time;
            qint64 count;
        };
        QList<Pass> passes;
        QElapsedTimer sincePass;
        // What the controller publishes at the moment a pass is reported.
        controller.setOnCompletedLoop([&](const QUuid& id) {
            passes.append(
                { id, controller.isPlaying(), controller.currentTime(), controller.completedLoopsForSelection() });
            sincePass.start();
        });
        QSignalSpy waiting(&controller, &PlaybackLoopController::isWaitingBetweenLoopsChanged);
        QList<qint64> restartDelays;
        connect(&controller, &PlaybackLoopController::isPlayingChanged, this, [&](bool playing) {
            if (playing && sincePass.isValid())
                restartDelays << sincePass.elapsed();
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
        QCOMPARE(passes[0].id, clip.id);
        QVERIFY(!passes[0].playing);
        QCOMPARE(passes[0].time, 1.1); // paused on the clip's end
        QCOMPARE(passes[0].count, 1);
        QVERIFY(std::abs(controller.duration() - 3.0) < 0.01);

        // Then the pause between passes, and about a second later the clip plays again.
        QTRY_VERIFY_WITH_TIMEOUT(waiting.contains(QVariantList { true }), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!restartDelays.isEmpty(), 10000);
        QVERIFY(restartDelays.first() >= 900);
        QTRY_COMPARE_WITH_TIMEOUT(passes.size(), 2, 10000);
        QCOMPARE(passes[1].count, 2);
        QCOMPARE(passes[1].time, 1.1);
        controller.pause();
        QVERIFY(!controller.isPlaying());
    }
};

QTEST_GUILESS_MAIN(TestLoopOnMpv)
#include "tst_loop_on_mpv.moc"
