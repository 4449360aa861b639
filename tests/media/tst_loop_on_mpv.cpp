#include "VideoEncoding.h"
#include "media/MpvMediaPlayer.h"
#include "playback/DelayScheduler.h"
#include "playback/PlaybackLoopController.h"
#include "support/AviGenerator.h"
#include "support/TimedClip.h"
#include "support/WavGenerator.h"

#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <functional>

using namespace lumaro;

namespace {

MpvMediaPlayer::Options nullOutputs()
{
    return { QStringLiteral("null"), QStringLiteral("null") };
}

// The controller's delays, ten times shorter: a restart that must not come shows sooner.
class FastScheduler final : public DelayScheduler {
public:
    std::unique_ptr<ScheduledTask> schedule(std::chrono::milliseconds delay, std::function<void()> task) override
    {
        return DelayScheduler::system().schedule(delay / 10, std::move(task));
    }
    std::chrono::milliseconds now() const override { return DelayScheduler::system().now() * 10; }
};

// A controller on real libmpv, with what a test needs to follow it: every pass with the wall
// time since the last play, and the furthest audio position sampled while playing.
struct Loop {
    explicit Loop(
        const MpvMediaPlayer::Options& options = nullOutputs(), DelayScheduler& scheduler = DelayScheduler::system())
        : factory(options)
        , controller(factory, scheduler)
    {
        controller.setOnCompletedLoop([this](const QUuid& id) {
            // A starved sampler may not have run since long before the pass: read the position at
            // the pass too, so the check sees where the sound really got to.
            sample(true);
            passes << id;
            passWallMs << sincePlay.elapsed();
            passHeardEnd << heardEnd;
            if (onPass)
                onPass();
        });
        sampler.setInterval(2);
        QObject::connect(&sampler, &QTimer::timeout, [this] { sample(controller.isPlaying()); });
        sampler.start();
    }

    void sample(bool playing)
    {
        auto* mpv = qobject_cast<MpvMediaPlayer*>(controller.player());
        const double audio = mpv ? mpv->audioPosition() : std::nan("");
        if (playing && std::isfinite(audio))
            heardEnd = std::max(heardEnd, audio);
    }

    // Configures the file and waits until its length is known.
    bool open(const QString& path, double rate = 1.0, bool autoRepeat = true)
    {
        ProjectSettings settings;
        settings.playbackRate = rate;
        settings.autoRepeatEnabled = autoRepeat;
        controller.configure(path, settings);
        return controller.player()
            && QTest::qWaitFor([&] { return controller.duration() > 0; }, test::mustHappenWithin());
    }

    void select(const ClipEntry& clip)
    {
        startClock();
        controller.selectClip(clip, true);
    }
    void play()
    {
        startClock();
        controller.play();
    }
    void startClock()
    {
        heardEnd = -1;
        sincePlay.start();
    }

    MpvMediaPlayerFactory factory;
    PlaybackLoopController controller;
    QList<QUuid> passes;
    QList<qint64> passWallMs;
    QList<double> passHeardEnd;
    std::function<void()> onPass;
    QElapsedTimer sincePlay;
    double heardEnd = -1;
    QTimer sampler;
};

} // namespace

// The loop controller on real libmpv (null outputs) and generated media.
class TestLoopOnMpv : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_wav;
    QString m_avi;
    QString m_h264;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_wav = test::writeToneWav(m_dir.path(), QStringLiteral("loop.wav"), 3.0);
        m_avi = test::writeToneAvi(m_dir.path(), QStringLiteral("loop.avi"), 3.0);
        QVERIFY(!m_wav.isEmpty());
        m_h264 = m_dir.filePath(QStringLiteral("picture.mp4"));
        QVERIFY(test::writeTestVideo(m_h264, 3.0, 250));
        QVERIFY(!m_avi.isEmpty());
        QVERIFY(!m_h264.isEmpty());
    }

    void aClipEndsPausesCountsAndRestarts()
    {
        Loop loop;
        struct Pass {
            bool playing;
            double time;
            qint64 count;
        };
        QList<Pass> seen;
        QElapsedTimer sincePass;
        // What the controller publishes at the moment a pass is reported.
        loop.onPass = [&] {
            seen.append({ loop.controller.isPlaying(), loop.controller.currentTime(),
                loop.controller.completedLoopsForSelection() });
            sincePass.start();
        };
        QSignalSpy waiting(&loop.controller, &PlaybackLoopController::isWaitingBetweenLoopsChanged);
        // What the output holds as the pause ends, resting on the next start: what the loop went by.
        double outputDelayMs = -1;
        bool waited = false;
        connect(&loop.controller, &PlaybackLoopController::isWaitingBetweenLoopsChanged, this, [&](bool waits) {
            if (!waits && waited && outputDelayMs < 0 && loop.controller.player())
                outputDelayMs = loop.controller.player()->outputDelay() * 1000.0;
            waited = waits;
        });
        QList<qint64> restartDelays;
        connect(&loop.controller, &PlaybackLoopController::isPlayingChanged, this, [&](bool playing) {
            if (playing && sincePass.isValid())
                restartDelays << sincePass.elapsed();
        });

        QVERIFY(loop.open(m_wav));
        const ClipEntry clip = test::timedClip(0.5, 1.1);
        loop.select(clip);
        QVERIFY(loop.controller.isPlaying());

        QTRY_COMPARE(loop.passes.size(), 1);
        QCOMPARE(loop.passes[0], clip.id);
        QVERIFY(!seen[0].playing);
        QCOMPARE(seen[0].time, 1.1); // paused on the clip's end
        QCOMPARE(seen[0].count, 1);
        QVERIFY(std::abs(loop.controller.duration() - 3.0) < 0.01);

        // Then the pause between passes, and about a second later the clip plays again: it starts
        // as much earlier as the output delays its sound (the null output holds 0.2 s).
        QTRY_VERIFY(waiting.contains(QVariantList { true }));
        QTRY_VERIFY(!restartDelays.isEmpty());
        QVERIFY2(outputDelayMs > 0 && outputDelayMs < 300, qPrintable(QString::number(outputDelayMs)));
        QVERIFY2(restartDelays.first() + outputDelayMs >= 900,
            qPrintable(QStringLiteral("played again %1 ms after the pass, sound heard %2 ms later")
                           .arg(restartDelays.first())
                           .arg(outputDelayMs, 0, 'f', 0)));
        QTRY_COMPARE(loop.passes.size(), 2);
        QCOMPARE(seen[1].count, 2);
        QCOMPARE(seen[1].time, 1.1);
        loop.controller.pause();
        QVERIFY(!loop.controller.isPlaying());
    }

    // A pass ends only once its sound has played out: the wall time from play to the pass is
    // the clip's length at the rate, and the audio position reached the clip's end before it.
    // mpv's default gapless mode ends it with the null output's 0.2 s still queued.
    void aPassLastsAsLongAsItsSound_data()
    {
        QTest::addColumn<bool>("video");
        QTest::addColumn<double>("rate");
        QTest::newRow("wav 0.5x") << false << 0.5;
        QTest::newRow("wav 1x") << false << 1.0;
        QTest::newRow("wav 1.5x") << false << 1.5;
        QTest::newRow("video 1x") << true << 1.0;
    }
    void aPassLastsAsLongAsItsSound()
    {
        QFETCH(bool, video);
        QFETCH(double, rate);
        Loop loop;
        QVERIFY(loop.open(video ? m_avi : m_wav, rate));
        const ClipEntry clip = test::timedClip(0.4, 1.2);
        loop.select(clip);
        QTRY_COMPARE(loop.passes.size(), 1);
        loop.controller.pause();

        const double expectedMs = (clip.endTime - clip.startTime) / rate * 1000.0;
        const qint64 wallMs = loop.passWallMs[0];
        QVERIFY2(wallMs >= expectedMs - 40,
            qPrintable(QStringLiteral("pass after %1 ms, clip lasts %2 ms").arg(wallMs).arg(expectedMs)));
        // Nor long after it: a wait that outlasts the sound by seconds fails here. (A busy machine
        // starts and reports a pass some hundreds of ms late: 480 ms beside 18 busy loops.)
        QVERIFY2(wallMs <= expectedMs + 1000, qPrintable(QString::number(wallMs)));
        const double heardEnd = loop.passHeardEnd[0];
        QVERIFY2(heardEnd >= clip.endTime - 0.03 && heardEnd <= clip.endTime + 0.005,
            qPrintable(QStringLiteral("audio reached %1 s before the pass").arg(heardEnd)));
    }

    // Play during the pause between passes (or after a pass without auto-repeat) plays the
    // clip from its start. On video the landing of the seek to the clip's end is a frame
    // before it, which must not pass for a position inside the clip.
    void playAfterAPassOnVideoStartsTheClipOver_data()
    {
        QTest::addColumn<bool>("withSound");
        QTest::addColumn<bool>("autoRepeat");
        QTest::newRow("during the pause") << true << true;
        QTest::newRow("auto-repeat off") << true << false;
        // Without sound the position follows the frames: H.264 lands up to two frames early.
        QTest::newRow("h264, during the pause") << false << true;
        QTest::newRow("h264, auto-repeat off") << false << false;
    }
    void playAfterAPassOnVideoStartsTheClipOver()
    {
        QFETCH(bool, withSound);
        QFETCH(bool, autoRepeat);
        Loop loop;
        QVERIFY(loop.open(withSound ? m_avi : m_h264, 1.0, autoRepeat));
        const ClipEntry clip = test::timedClip(0.5, 1.1); // the end falls between two frames
        QSignalSpy reports(loop.controller.player(), &MediaPlayer::timeReported);
        qsizetype reportsAtPass = 0;
        loop.onPass = [&] { reportsAtPass = reports.size(); };
        for (int round = 0; round < 2; ++round) {
            if (round == 0)
                loop.select(clip);
            QTRY_COMPARE(loop.passes.size(), round + 1);
            // In the pause between passes; without auto-repeat, once the seek back to the end has
            // landed (with a report there).
            if (autoRepeat)
                QTRY_VERIFY(loop.controller.isWaitingBetweenLoops());
            else
                QTRY_VERIFY(reports.size() > reportsAtPass);
            QCOMPARE(loop.controller.currentTime(), clip.endTime);
            QCOMPARE(loop.controller.isWaitingBetweenLoops(), autoRepeat);

            QSignalSpy times(&loop.controller, &PlaybackLoopController::currentTimeChanged);
            loop.play();
            QVERIFY(loop.controller.isPlaying());
            QCOMPARE(loop.controller.currentTime(), clip.startTime);
            // Playing, with the position moving through the clip, and one pass a clip later.
            QTRY_VERIFY(std::any_of(times.begin(), times.end(), [&](const QVariantList& t) {
                return t.at(0).toDouble() > clip.startTime + 0.2 && t.at(0).toDouble() < clip.endTime;
            }));
            QTRY_COMPARE(loop.passes.size(), round + 2);
            // A whole clip (a picture alone may end a frame early), not a pass at once.
            QVERIFY2(loop.passWallMs.last() >= 500, qPrintable(QString::number(loop.passWallMs.last())));
            if (autoRepeat)
                loop.controller.pause();
            loop.passes.removeLast();
            loop.passWallMs.removeLast();
            loop.passHeardEnd.removeLast();
            if (round < 1)
                loop.play();
        }
    }

    // The cases around a clip's end, on the 3-second tone.
    void edgesOfAPass_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("end");
        QTest::addColumn<int>("passes"); // after the scenario has run out
        QTest::addColumn<double>("restsAt"); // where the controller rests at the end
        QTest::addColumn<bool>("playing");
        // A resting clip whose end moved later plays on to the new end (two passes in all).
        QTest::newRow("moved end") << "movedEnd" << 0.5 << 1.0 << 2 << 1.6 << false;
        // The same, moved and played as the pass is reported (before its rest on the end is).
        QTest::newRow("moved end at the pass") << "movedEndAtThePass" << 0.5 << 1.0 << 2 << 1.6 << false;
        // The last clip, reaching past the media: its pass ends when the media does.
        QTest::newRow("past the end") << "once" << 2.4 << 4.0 << 1 << 3.0 << false;
        // Nothing to play: it rests on the media's end and counts nothing.
        QTest::newRow("starts past the end") << "once" << 3.5 << 4.5 << 0 << 3.0 << false;
        // An observer that pauses or chooses another clip is not undone a second later.
        QTest::newRow("observer pauses") << "observerPauses" << 0.5 << 1.0 << 1 << 1.0 << false;
        QTest::newRow("observer selects") << "observerSelects" << 0.5 << 1.0 << 1 << 2.0 << false;
        QTest::newRow("observer replays") << "observerReplays" << 0.5 << 1.0 << 2 << 1.0 << false;
        // No sound server: mpv falls back to a null output and the loop goes on silently.
        QTest::newRow("no audio output") << "noAudioOutput" << 0.5 << 1.0 << 1 << 1.0 << false;
    }
    void edgesOfAPass()
    {
        QFETCH(QString, scenario);
        QFETCH(double, start);
        QFETCH(double, end);
        QFETCH(int, passes);
        QFETCH(double, restsAt);
        QFETCH(bool, playing);

        const bool noAudio = scenario == QLatin1String("noAudioOutput");
        const QByteArray savedServer = qgetenv("PULSE_SERVER");
        if (noAudio)
            qputenv("PULSE_SERVER", "unix:" + QFile::encodeName(m_dir.filePath(QStringLiteral("no-such-socket"))));
        auto restore = qScopeGuard([&] {
            if (noAudio)
                savedServer.isNull() ? qunsetenv("PULSE_SERVER") : qputenv("PULSE_SERVER", savedServer);
        });
        FastScheduler fast;
        Loop loop(noAudio ? MpvMediaPlayer::Options { QStringLiteral("pulse"), QStringLiteral("null") } : nullOutputs(),
            fast);
        const bool autoRepeat = scenario.startsWith(QLatin1String("observer")) || noAudio;
        QVERIFY(loop.open(m_wav, 1.0, autoRepeat));

        const ClipEntry clip = test::timedClip(start, end);
        if (scenario == QLatin1String("observerPauses")) {
            loop.onPass = [&] { loop.controller.pause(); };
        } else if (scenario == QLatin1String("observerSelects")) {
            loop.onPass = [&] { loop.controller.selectClip(test::timedClip(2.0, 2.5), false); };
        } else if (scenario == QLatin1String("observerReplays")) {
            loop.onPass = [&] {
                if (loop.passes.size() == 1)
                    loop.controller.playSelectedClipOnce();
            };
        }
        // A moved end: the clip's end moves later and play is pressed, either once the pass's
        // seek back to the end has landed (with a report there) or as the pass is reported.
        const bool movesEnd = scenario.startsWith(QLatin1String("movedEnd"));
        ClipEntry moved = clip;
        moved.endTime = restsAt;
        const auto moveEndAndPlay = [&] {
            loop.controller.selectClip(moved, false);
            loop.play();
            QVERIFY(loop.controller.isPlaying());
            QCOMPARE(loop.controller.completedLoopsForSelection(), 0); // the new edit reset the count
        };
        QSignalSpy reports(loop.controller.player(), &MediaPlayer::timeReported);
        qsizetype reportsAtPass = -1;
        if (scenario == QLatin1String("movedEnd"))
            loop.onPass = [&] { reportsAtPass = reports.size(); };
        if (scenario == QLatin1String("movedEndAtThePass"))
            loop.onPass = [&] {
                if (loop.passes.size() == 1)
                    moveEndAndPlay();
            };
        loop.select(clip);

        if (movesEnd) {
            QTRY_VERIFY(!loop.passes.isEmpty());
            if (scenario == QLatin1String("movedEnd")) {
                QTRY_VERIFY(reports.size() > reportsAtPass); // resting on the end
                moveEndAndPlay();
            }
            QTRY_COMPARE(loop.controller.completedLoopsForSelection(), 1);
            QVERIFY2(loop.passWallMs.last() >= (restsAt - end) * 1000 - 40,
                qPrintable(QString::number(loop.passWallMs.last())));
            QVERIFY(loop.passHeardEnd.last() >= restsAt - 0.03);
        }
        if (passes > 0)
            QTRY_VERIFY(loop.passes.size() >= passes);
        // Generous: a restart that should not come would have come (the pause is 0.1 s here).
        QTest::qWait(passes > 0 ? 600 : 1200);
        if (scenario == QLatin1String("once") && passes == 1) {
            const double heard = (restsAt - start) * 1000;
            QVERIFY2(loop.passWallMs.first() >= heard - 40, qPrintable(QString::number(loop.passWallMs.first())));
        }
        if (noAudio) {
            // It went on: a pass, and after the pause the next one under way.
            QVERIFY(loop.passes.size() >= passes);
            QTRY_VERIFY(loop.passes.size() >= 3);
            QVERIFY(loop.passWallMs.first() >= (end - start) * 1000 - 40);
            return;
        }
        QCOMPARE(loop.passes.size(), passes);
        QCOMPARE(loop.controller.isPlaying(), playing);
        QVERIFY(!loop.controller.isWaitingBetweenLoops());
        QVERIFY2(std::abs(loop.controller.currentTime() - restsAt) < 0.01,
            qPrintable(QString::number(loop.controller.currentTime())));
    }
};

QTEST_GUILESS_MAIN(TestLoopOnMpv)
#include "tst_loop_on_mpv.moc"
