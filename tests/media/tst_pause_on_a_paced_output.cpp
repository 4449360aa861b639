#include "media/MpvMediaPlayer.h"
#include "playback/DelayScheduler.h"
#include "playback/PlaybackLoopController.h"
#include "support/LevelRamp.h"
#include "support/StarvedMachine.h"
#include "support/TimedClip.h"
#include "support/WavGenerator.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <vector>

using namespace lumaro;

namespace {

namespace ramp = test::levelRamp;

// The private server's sink as heard: its monitor recorded (48 kHz mono), with a silent stream
// keeping the sink running, so the monitor records from the start.
class MonitorRecording {
public:
    bool start()
    {
        m_keepRunning.setStandardInputFile(QStringLiteral("/dev/zero"));
        m_keepRunning.start(QStringLiteral("pacat"),
            { "--playback", "--raw", "--format=s16le", "--rate=48000", "--channels=1", "--device=paced" });
        m_recorder.setStandardInputFile(QProcess::nullDevice());
        m_recorder.start(QStringLiteral("parec"),
            { "--device=paced.monitor", "--format=s16le", "--rate=48000", "--channels=1", "--raw",
                "--latency-msec=20" });
        if (!m_keepRunning.waitForStarted() || !m_recorder.waitForStarted())
            return false;
        // The monitor delivers only after a moment.
        QElapsedTimer waited;
        waited.start();
        while (m_recorder.bytesAvailable() == 0 && waited.elapsed() < lumaro::test::mustHappenWithin())
            m_recorder.waitForReadyRead(100);
        return m_recorder.bytesAvailable() > 0;
    }

    // The recording; empty when a program did not end.
    QByteArray stop()
    {
        m_recorder.terminate();
        m_keepRunning.terminate();
        if (!m_recorder.waitForFinished(test::mustHappenWithin())
            || !m_keepRunning.waitForFinished(test::mustHappenWithin()))
            return {};
        return m_recorder.readAllStandardOutput();
    }

private:
    QProcess m_keepRunning;
    QProcess m_recorder;
};

// Where in the file a stretch of sound in the recording began and ended (s), and the recording's
// windows (ms) it took.
struct Stretch {
    double from;
    double to;
    size_t firstWindow;
    size_t endWindow;
};

// The stretches of sound in a recording in which the test made `silences` silences (its pauses,
// or the loop's), and, when it could not be read, why. A starved machine drops out now and then:
// the sound stops for a moment and goes on from where it stopped, which joins the stretches on
// either side again. Only the longest silences can be the test's own; sound lost in a shorter one
// was lost by the machine (nothing of the player's happens there), and with it what the recording
// could say. Sound that came again after one is no drop-out: it is kept apart for the test to see.
struct Heard {
    std::vector<Stretch> stretches;
    QString starved;
    QString listed() const
    {
        QString list;
        for (const Stretch& stretch : stretches)
            list += QStringLiteral(" %1-%2").arg(stretch.from, 0, 'f', 3).arg(stretch.to, 0, 'f', 3);
        return list;
    }
};

Heard heardStretches(const QByteArray& raw, size_t silences)
{
    const std::vector<double> levels
        = ramp::windowLevels(reinterpret_cast<const qint16*>(raw.constData()), size_t(raw.size() / 2));
    std::vector<Stretch> raws;
    const auto sounding = [&](size_t w) { return ramp::sounds(levels[w]); };
    for (size_t w = 0; w < levels.size();) {
        if (!sounding(w)) {
            ++w;
            continue;
        }
        size_t end = w;
        while (end < levels.size() && sounding(end))
            ++end;
        // Read a few windows inside each edge (an edge window is part silence), counted back; a
        // click of a few windows says nothing.
        if (end - w > 10)
            raws.push_back({ ramp::position(levels[w + 3]) - 0.003, ramp::position(levels[end - 4]) + 0.004, w, end });
        w = end;
    }
    std::vector<size_t> gaps(raws.empty() ? 0 : raws.size() - 1);
    for (size_t k = 0; k < gaps.size(); ++k)
        gaps[k] = raws[k + 1].firstWindow - raws[k].endWindow;
    std::vector<size_t> longest = gaps;
    std::sort(longest.begin(), longest.end(), std::greater<>());
    // Fewer silences than the test made: none is taken for a drop-out, the test sees them all.
    const size_t shortestOwn = silences == 0 ? SIZE_MAX : (silences <= longest.size() ? longest[silences - 1] : 0);

    Heard heard;
    for (size_t k = 0; k < raws.size(); ++k) {
        if (k == 0 || gaps[k - 1] >= shortestOwn) {
            heard.stretches.push_back(raws[k]);
            continue;
        }
        Stretch& last = heard.stretches.back();
        const double lost = raws[k].from - last.to;
        if (std::abs(lost) <= 0.01) {
            last.to = raws[k].to;
            last.endWindow = raws[k].endWindow;
        } else {
            if (lost > 0 && heard.starved.isEmpty())
                heard.starved
                    = QStringLiteral("the machine dropped out for %1 ms at %2 s of the file and lost %3 ms of it")
                          .arg(gaps[k - 1])
                          .arg(last.to, 0, 'f', 3)
                          .arg(lost * 1000.0, 0, 'f', 0);
            heard.stretches.push_back(raws[k]);
        }
    }
    if (!heard.starved.isEmpty())
        heard.starved += QStringLiteral("; heard:") + heard.listed();
    return heard;
}

// The study loop on the paced output, playing each pass once or looping.
struct PacedLoop {
    MpvMediaPlayerFactory factory { { QStringLiteral("pulse"), QStringLiteral("null") } };
    PlaybackLoopController controller { factory, DelayScheduler::system() };

    PacedLoop(const QString& media, bool autoRepeat)
    {
        ProjectSettings settings;
        settings.autoRepeatEnabled = autoRepeat;
        controller.configure(media, settings);
    }
};

} // namespace

// A pause on a real, paced audio output: a private PulseAudio server with a null sink, recorded at
// its monitor, as the learner would hear it. Skips without the pulseaudio and parec programs
// (Debian packages pulseaudio, pulseaudio-utils).
class TestPauseOnAPacedOutput : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QProcess m_server;
    QString m_wav;

private Q_SLOTS:
    void initTestCase()
    {
        const QString pulseaudio = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
        if (pulseaudio.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("parec")).isEmpty())
            QSKIP("needs the pulseaudio and parec programs (Debian packages pulseaudio, pulseaudio-utils)");
        QVERIFY(m_dir.isValid());
        const QString run = m_dir.path();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), run);
        env.insert(QStringLiteral("HOME"), run);
        env.insert(QStringLiteral("PULSE_RUNTIME_PATH"), run + QStringLiteral("/pulse"));
        m_server.setProcessEnvironment(env);
        m_server.setProgram(pulseaudio);
        m_server.setStandardOutputFile(QProcess::nullDevice());
        m_server.setStandardErrorFile(QProcess::nullDevice());
        m_server.setArguments({ "-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit", "--use-pid-file=no",
            "--system=false", "-L", "module-null-sink sink_name=paced rate=48000", "-L",
            "module-native-protocol-unix auth-anonymous=1 socket=" + run + "/native" });
        m_server.start();
        QVERIFY(m_server.waitForStarted());
        QTRY_VERIFY(QFile::exists(run + QStringLiteral("/native")));
        qputenv("PULSE_SERVER", QByteArray("unix:") + QFile::encodeName(run) + "/native");
        qputenv("PULSE_SINK", "paced");
        m_wav = test::writeWav(run, QStringLiteral("ramp.wav"), ramp::periodSeconds, ramp::sample);
        QVERIFY(!m_wav.isEmpty());
    }

    void cleanupTestCase()
    {
        qunsetenv("PULSE_SERVER");
        qunsetenv("PULSE_SINK");
        if (m_server.state() != QProcess::NotRunning) {
            m_server.terminate();
            if (!m_server.waitForFinished(test::mustHappenWithin()))
                m_server.kill();
        }
    }

    // The output runs on through pauses: what it holds (0.1 s) must not play on after a pause.
    // Playing on goes on from where the pause was.
    void aPauseIsHeardAtOnceAndPlayingGoesOnFromThere()
    {
        test::untilNotStarved([&](QString& starved) {
            MonitorRecording recording;
            QVERIFY(recording.start());

            std::vector<double> pausedAt;
            {
                MpvMediaPlayer player({ QStringLiteral("pulse"), QStringLiteral("null") });
                QSignalSpy times(&player, &MediaPlayer::timeReported);
                player.load(m_wav);
                player.seek(0.5);
                QTRY_VERIFY(!times.isEmpty());
                for (const int playMs : { 700, 500 }) {
                    // How long each stretch plays; the checks compare what was heard with where the
                    // player said it paused, whatever these waits come to on a busy machine.
                    player.play(1.0);
                    QTest::qWait(playMs);
                    QElapsedTimer sinceRead;
                    sinceRead.start();
                    pausedAt.push_back(player.audioPosition());
                    player.pause();
                    // Held up after the read, the test would let sound play on that the player never let.
                    if (sinceRead.elapsed() > test::heldUpMs && starved.isEmpty())
                        starved = QStringLiteral("paused %1 ms after the read").arg(sinceRead.elapsed());
                    QTest::qWait(500);
                }
            }
            const QByteArray raw = recording.stop();
            QVERIFY(!raw.isEmpty());
            const Heard heard = heardStretches(raw, 1);
            if (starved.isEmpty())
                starved = heard.starved;
            if (!starved.isEmpty())
                return;

            QVERIFY2(heard.stretches.size() == 2, qPrintable(QStringLiteral("heard:") + heard.listed()));
            for (size_t k = 0; k < heard.stretches.size(); ++k) {
                // The player's own figure of what was sounding at the call, against the last moment
                // of the file heard: a few ms apart on a quiet machine, up to ~60 ms where mpv's
                // thread waits for a core under heavy load; the output's 0.1 s played out is always
                // more.
                QVERIFY2(std::isfinite(pausedAt[k]), "no audio position while playing");
                const double after = heard.stretches[k].to - pausedAt[k];
                QVERIFY2(after < 0.075 && after > -0.02,
                    qPrintable(QStringLiteral("pause %1: %2 ms of the file heard after it")
                                   .arg(k + 1)
                                   .arg(after * 1000.0, 0, 'f', 0)));
            }
            // What sounded between the call and the stop is heard again, nothing else.
            const double resumedFrom = heard.stretches[1].from - pausedAt[0];
            QVERIFY2(std::abs(resumedFrom) < 0.02,
                qPrintable(
                    QStringLiteral("playing on began %1 ms from where the pause was (%2 ms of the file heard after "
                                   "the pause)")
                        .arg(resumedFrom * 1000.0, 0, 'f', 0)
                        .arg((heard.stretches[0].to - pausedAt[0]) * 1000.0, 0, 'f', 0)));
        });
    }

    // Stopped for a while, the player stops feeding its output silence (which costs a few % of a
    // core for as long as it is stopped): no stream of its is fed. The pass after that sounds as
    // whole as any, from its first sample: a stream that starts with the sound is mixed in late.
    void aLongStopRestsTheOutputAndThePassAfterItSoundsWhole()
    {
        // The streams playing into the server other than the recording's own (pacat's).
        const auto fedStreams = [] {
            QProcess pactl;
            pactl.start(QStringLiteral("pactl"), { QStringLiteral("list"), QStringLiteral("sink-inputs") });
            pactl.waitForFinished(10000);
            const QStringList inputs
                = QString::fromUtf8(pactl.readAllStandardOutput()).split(QStringLiteral("Sink Input #"));
            return std::count_if(inputs.begin() + 1, inputs.end(), [](const QString& input) {
                return !input.contains(QStringLiteral("Corked: yes"))
                    && !input.contains(QStringLiteral("application.process.binary = \"pacat\""));
            });
        };
        test::untilNotStarved([&](QString& starved) {
            MonitorRecording recording;
            QVERIFY(recording.start());
            {
                PacedLoop loop(m_wav, false);
                QTRY_VERIFY(loop.controller.duration() > 0);
                int passes = 0;
                loop.controller.setOnCompletedLoop([&](const QUuid&) { ++passes; });
                loop.controller.selectClip(test::timedClip(0.3, 0.8), true);
                QTRY_COMPARE(passes, 1);
                QCOMPARE(fedStreams(), 1);
                QTRY_COMPARE_WITH_TIMEOUT(fedStreams(), 0, test::mustHappenWithin(15000));
                loop.controller.play();
                QTRY_COMPARE(passes, 2);
                QTest::qWait(300); // the recording takes in the pass's tail
            }
            const Heard heard = heardStretches(recording.stop(), 1);
            if (!heard.starved.isEmpty()) {
                starved = heard.starved;
                return;
            }
            QVERIFY2(heard.stretches.size() == 2, qPrintable(QStringLiteral("heard:") + heard.listed()));
            for (size_t k = 0; k < heard.stretches.size(); ++k) {
                // Heard from within a few ms of the clip's start to its end (the ramp reads to a few ms).
                const Stretch& pass = heard.stretches[k];
                QVERIFY2(std::abs(pass.from - 0.3) < 0.008 && std::abs(pass.to - 0.8) < 0.008,
                    qPrintable(QStringLiteral("pass %1 heard from %2 s to %3 s of the file")
                                   .arg(k + 1)
                                   .arg(pass.from, 0, 'f', 3)
                                   .arg(pass.to, 0, 'f', 3)));
            }
        });
    }

    // A pass paused part way and played on is heard whole, however long the pause: also after the
    // player has closed its output for the rest (2 s stopped) and opened it again to play on.
    void aPassPausedAnyWhileIsHeardWhole()
    {
        const ClipEntry clip = test::timedClip(0.1, 1.9); // one rise of the ramp: every millisecond heard says where it is
        test::untilNotStarved([&](QString& starved) {
            MonitorRecording recording;
            QVERIFY(recording.start());
            const std::pair<double, int> pauses[] = { { 0.4, 500 }, { 0.8, 2500 }, { 1.2, 5000 } };
            {
                PacedLoop loop(m_wav, false);
                QTRY_VERIFY(loop.controller.duration() > 0);
                auto* player = qobject_cast<MpvMediaPlayer*>(loop.controller.player());
                QVERIFY(player);
                int passes = 0;
                loop.controller.setOnCompletedLoop([&](const QUuid&) { ++passes; });
                loop.controller.selectClip(clip, true);
                for (const auto& [at, pauseMs] : pauses) {
                    QTRY_VERIFY(player->audioPosition() >= at);
                    loop.controller.pause();
                    QTest::qWait(pauseMs);
                    loop.controller.play();
                }
                QTRY_COMPARE(passes, 1);
                QTest::qWait(300); // the recording takes in the pass's tail
            }
            const Heard heard = heardStretches(recording.stop(), std::size(pauses));
            if (!heard.starved.isEmpty()) {
                starved = heard.starved;
                return;
            }
            const QString stretches = heard.listed();
            QVERIFY2(heard.stretches.size() == std::size(pauses) + 1, qPrintable(QStringLiteral("heard:") + stretches));
            // From the clip's start to its end, nothing left out where playing went on. What the
            // output had taken in as the pause came (its monitor records it ahead of mpv's own audio
            // position; more on a busy machine) is heard again: up to what a pause may still let
            // through.
            double skipped = std::abs(heard.stretches.front().from - clip.startTime)
                + std::abs(heard.stretches.back().to - clip.endTime);
            for (size_t k = 1; k < heard.stretches.size(); ++k) {
                const double gap = heard.stretches[k].from - heard.stretches[k - 1].to;
                skipped += std::max(gap, 0.0);
                QVERIFY2(gap > -0.075,
                    qPrintable(QStringLiteral("played on %1 ms before the stop; heard:%2")
                                   .arg(-gap * 1000.0, 0, 'f', 0)
                                   .arg(stretches)));
            }
            // After a rest the output used to reopen 0.2 s on: 1.58 s of the 1.8 s were heard.
            QVERIFY2(skipped < 0.02,
                qPrintable(QStringLiteral("%1 ms of the clip not heard; heard:%2")
                               .arg(skipped * 1000.0, 0, 'f', 0)
                               .arg(stretches)));
        });
    }

    // Between the passes of a loop the learner hears one second of silence, not that second and
    // then what the output held when the next pass began.
    void theSilenceBetweenPassesIsHeardAsOneSecond()
    {
        test::untilNotStarved([&](QString& starved) {
            MonitorRecording recording;
            QVERIFY(recording.start());
            {
                PacedLoop loop(m_wav, true);
                QTRY_VERIFY(loop.controller.duration() > 0);
                int passes = 0;
                loop.controller.setOnCompletedLoop([&](const QUuid&) {
                    if (++passes == 3)
                        loop.controller.pause();
                });
                loop.controller.selectClip(test::timedClip(0.3, 0.8), true);
                QTRY_VERIFY_WITH_TIMEOUT(passes == 3, test::mustHappenWithin(15000));
                QTest::qWait(300); // the recording takes in the last pass's tail
            }
            const Heard heard = heardStretches(recording.stop(), 2);
            if (!heard.starved.isEmpty()) {
                starved = heard.starved;
                return;
            }
            QVERIFY2(heard.stretches.size() == 3, qPrintable(QStringLiteral("heard:") + heard.listed()));
            for (size_t k = 1; k < heard.stretches.size(); ++k) {
                // Played again a full second after the end, a pass came after the 0.1 s of silence
                // the output held: 1.12-1.16 s were heard.
                const double silenceMs = double(heard.stretches[k].firstWindow - heard.stretches[k - 1].endWindow)
                    * ramp::windowSamples * 1000.0 / ramp::sampleRate;
                QVERIFY2(silenceMs > 950 && silenceMs < 1075,
                    qPrintable(QStringLiteral("silence %1 heard for %2 ms").arg(k).arg(silenceMs, 0, 'f', 0)));
            }
        });
    }
};

QTEST_GUILESS_MAIN(TestPauseOnAPacedOutput)
#include "tst_pause_on_a_paced_output.moc"
