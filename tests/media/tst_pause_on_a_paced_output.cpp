#include "media/MpvMediaPlayer.h"
#include "playback/DelayScheduler.h"
#include "playback/PlaybackLoopController.h"
#include "support/LevelRamp.h"
#include "support/WavGenerator.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <optional>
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

// Where in the file each stretch of sound in the recording began and ended (s).
struct Stretch {
    double from;
    double to;
};

std::vector<Stretch> heardStretches(const QByteArray& raw)
{
    const std::vector<double> levels
        = ramp::windowLevels(reinterpret_cast<const qint16*>(raw.constData()), size_t(raw.size() / 2));
    std::vector<Stretch> stretches;
    const auto sounding = [&](size_t w) { return ramp::sounds(levels[w]); };
    size_t lastEnd = 0;
    for (size_t w = 0; w < levels.size();) {
        if (!sounding(w)) {
            ++w;
            continue;
        }
        size_t end = w;
        while (end < levels.size() && sounding(end))
            ++end;
        // Read a few windows inside each edge (an edge window is part silence), counted back. A
        // gap under 0.1 s is a drop-out on a busy machine, not a pause.
        if (end - w > 10) {
            if (!stretches.empty() && w - lastEnd < 100)
                stretches.back().to = ramp::position(levels[end - 4]) + 0.004;
            else
                stretches.push_back({ ramp::position(levels[w + 3]) - 0.003, ramp::position(levels[end - 4]) + 0.004 });
            lastEnd = end;
        }
        w = end;
    }
    return stretches;
}

// The silences of at least 0.3 s between the stretches of sound in a recording (ms).
std::vector<double> heardSilencesMs(const QByteArray& raw)
{
    const std::vector<double> levels
        = ramp::windowLevels(reinterpret_cast<const qint16*>(raw.constData()), size_t(raw.size() / 2));
    std::vector<double> silences;
    std::optional<size_t> lastSound;
    for (size_t w = 0; w < levels.size(); ++w) {
        if (!ramp::sounds(levels[w]))
            continue;
        if (lastSound && w - *lastSound > 300)
            silences.push_back(double(w - *lastSound - 1) * ramp::windowSamples * 1000.0 / ramp::sampleRate);
        lastSound = w;
    }
    return silences;
}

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
                pausedAt.push_back(player.audioPosition());
                player.pause();
                QTest::qWait(500);
            }
        }
        const QByteArray raw = recording.stop();
        QVERIFY(!raw.isEmpty());
        const std::vector<Stretch> heard = heardStretches(raw);

        QCOMPARE(heard.size(), size_t(2));
        for (size_t k = 0; k < heard.size(); ++k) {
            // The player's own figure of what was sounding at the call, against the last moment of
            // the file heard: a few ms apart on a quiet machine, up to ~60 ms where mpv's thread
            // waits for a core under heavy load; the output's 0.1 s played out is always more.
            QVERIFY2(std::isfinite(pausedAt[k]), "no audio position while playing");
            const double after = heard[k].to - pausedAt[k];
            QVERIFY2(after < 0.075 && after > -0.02,
                qPrintable(QStringLiteral("pause %1: %2 ms of the file heard after it")
                               .arg(k + 1)
                               .arg(after * 1000.0, 0, 'f', 0)));
        }
        // What sounded between the call and the stop is heard again, nothing else.
        const double resumedFrom = heard[1].from - pausedAt[0];
        QVERIFY2(std::abs(resumedFrom) < 0.02,
            qPrintable(QStringLiteral("playing on began %1 ms from where the pause was (%2 ms of the file heard after "
                                      "the pause)")
                           .arg(resumedFrom * 1000.0, 0, 'f', 0)
                           .arg((heard[0].to - pausedAt[0]) * 1000.0, 0, 'f', 0)));
    }

    // Stopped for a while, the player stops feeding its output silence (which costs a few % of a
    // core for as long as it is stopped): no stream of its is fed. The pass after that sounds as
    // whole as any, from its first sample: a stream that starts with the sound is mixed in late.
    void aLongStopRestsTheOutputAndThePassAfterItSoundsWhole()
    {
        MonitorRecording recording;
        QVERIFY(recording.start());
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
        {
            MpvMediaPlayerFactory factory({ QStringLiteral("pulse"), QStringLiteral("null") });
            PlaybackLoopController controller(factory, DelayScheduler::system());
            ProjectSettings settings;
            settings.autoRepeatEnabled = false;
            controller.configure(m_wav, settings);
            QTRY_VERIFY(controller.duration() > 0);
            ClipEntry clip;
            clip.id = QUuid::createUuid();
            clip.startTime = 0.3;
            clip.endTime = 0.8;
            int passes = 0;
            controller.setOnCompletedLoop([&](const QUuid&) { ++passes; });
            controller.selectClip(clip, true);
            QTRY_COMPARE(passes, 1);
            QCOMPARE(fedStreams(), 1);
            QTRY_COMPARE_WITH_TIMEOUT(fedStreams(), 0, test::mustHappenWithin(15000));
            controller.play();
            QTRY_COMPARE(passes, 2);
            QTest::qWait(300); // the recording takes in the pass's tail
        }
        const std::vector<Stretch> heard = heardStretches(recording.stop());
        QCOMPARE(heard.size(), size_t(2));
        for (size_t k = 0; k < heard.size(); ++k) {
            // Heard from within a few ms of the clip's start to its end (the ramp reads to a few ms).
            QVERIFY2(std::abs(heard[k].from - 0.3) < 0.008 && std::abs(heard[k].to - 0.8) < 0.008,
                qPrintable(QStringLiteral("pass %1 heard from %2 s to %3 s of the file")
                               .arg(k + 1)
                               .arg(heard[k].from, 0, 'f', 3)
                               .arg(heard[k].to, 0, 'f', 3)));
        }
    }

    // A pass paused part way and played on is heard whole, however long the pause: also after the
    // player has closed its output for the rest (2 s stopped) and opened it again to play on.
    void aPassPausedAnyWhileIsHeardWhole()
    {
        MonitorRecording recording;
        QVERIFY(recording.start());
        ClipEntry clip;
        clip.id = QUuid::createUuid();
        clip.startTime = 0.1; // one rise of the ramp: every millisecond heard says where it is
        clip.endTime = 1.9;
        {
            MpvMediaPlayerFactory factory({ QStringLiteral("pulse"), QStringLiteral("null") });
            PlaybackLoopController controller(factory, DelayScheduler::system());
            ProjectSettings settings;
            settings.autoRepeatEnabled = false;
            controller.configure(m_wav, settings);
            QTRY_VERIFY(controller.duration() > 0);
            auto* player = qobject_cast<MpvMediaPlayer*>(controller.player());
            QVERIFY(player);
            int passes = 0;
            controller.setOnCompletedLoop([&](const QUuid&) { ++passes; });
            controller.selectClip(clip, true);
            const std::pair<double, int> pauses[] = { { 0.4, 500 }, { 0.8, 2500 }, { 1.2, 5000 } };
            for (const auto& [at, pauseMs] : pauses) {
                QTRY_VERIFY(player->audioPosition() >= at);
                controller.pause();
                QTest::qWait(pauseMs);
                controller.play();
            }
            QTRY_COMPARE(passes, 1);
            QTest::qWait(300); // the recording takes in the pass's tail
        }
        const std::vector<Stretch> heard = heardStretches(recording.stop());
        QString stretches;
        for (const Stretch& stretch : heard)
            stretches += QStringLiteral(" %1-%2").arg(stretch.from, 0, 'f', 3).arg(stretch.to, 0, 'f', 3);
        QVERIFY2(heard.size() == 4, qPrintable(QStringLiteral("heard:") + stretches));
        // From the clip's start to its end, nothing left out where playing went on. What the output
        // had taken in as the pause came (its monitor records it ahead of mpv's own audio position;
        // more on a busy machine) is heard again: up to what a pause may still let through.
        double skipped = std::abs(heard.front().from - clip.startTime) + std::abs(heard.back().to - clip.endTime);
        for (size_t k = 1; k < heard.size(); ++k) {
            const double gap = heard[k].from - heard[k - 1].to;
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
    }

    // Between the passes of a loop the learner hears one second of silence, not that second and
    // then what the output held when the next pass began.
    void theSilenceBetweenPassesIsHeardAsOneSecond()
    {
        MonitorRecording recording;
        QVERIFY(recording.start());

        {
            MpvMediaPlayerFactory factory({ QStringLiteral("pulse"), QStringLiteral("null") });
            PlaybackLoopController controller(factory, DelayScheduler::system());
            controller.configure(m_wav, ProjectSettings {});
            QTRY_VERIFY(controller.duration() > 0);
            ClipEntry clip;
            clip.id = QUuid::createUuid();
            clip.startTime = 0.3;
            clip.endTime = 0.8;
            int passes = 0;
            controller.setOnCompletedLoop([&](const QUuid&) {
                if (++passes == 3)
                    controller.pause();
            });
            controller.selectClip(clip, true);
            QTRY_VERIFY_WITH_TIMEOUT(passes == 3, test::mustHappenWithin(15000));
            QTest::qWait(300); // the recording takes in the last pass's tail
        }
        const std::vector<double> silences = heardSilencesMs(recording.stop());

        QCOMPARE(silences.size(), size_t(2));
        for (size_t k = 0; k < silences.size(); ++k) {
            // Played again a full second after the end, a pass came after the 0.1 s of silence
            // the output held: 1.12-1.16 s were heard.
            QVERIFY2(silences[k] > 950 && silences[k] < 1075,
                qPrintable(QStringLiteral("silence %1 heard for %2 ms").arg(k + 1).arg(silences[k], 0, 'f', 0)));
        }
    }
};

QTEST_GUILESS_MAIN(TestPauseOnAPacedOutput)
#include "tst_pause_on_a_paced_output.moc"
