#include "VideoEncoding.h"
#include "media/MpvMediaPlayer.h"
#include "support/AviGenerator.h"
#include "support/WavGenerator.h"

#include <QBuffer>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <dlfcn.h>
#include <mpv/client.h>

using namespace lumaro;

// The libmpv player on real files, with null audio and video outputs.
class TestMpvMediaPlayer : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_wav;
    QString m_video;

    static MpvMediaPlayer::Options nullOutputs() { return { QStringLiteral("null"), QStringLiteral("null") }; }

    // An MP3 of `wav` with a cover picture (an ID3 APIC frame holding a PNG), encoded by libmpv.
    static bool writeMp3WithCover(const QString& wav, const QString& path)
    {
        const QString bare = path + QStringLiteral(".bare.mp3");
        mpv_handle* h = mpv_create();
        if (!h)
            return false;
        const QByteArray out = QFile::encodeName(bare);
        mpv_set_option_string(h, "config", "no");
        mpv_set_option_string(h, "o", out.constData());
        mpv_set_option_string(h, "oac", "libmp3lame");
        mpv_set_option_string(h, "ao", "null");
        if (mpv_initialize(h) < 0) {
            mpv_terminate_destroy(h);
            return false;
        }
        const QByteArray in = QFile::encodeName(wav);
        const char* args[] = { "loadfile", in.constData(), nullptr };
        mpv_command(h, args);
        bool encoded = false;
        for (;;) {
            mpv_event* event = mpv_wait_event(h, 60);
            if (event->event_id == MPV_EVENT_NONE)
                break;
            if (event->event_id == MPV_EVENT_END_FILE) {
                encoded = static_cast<mpv_event_end_file*>(event->data)->reason == MPV_END_FILE_REASON_EOF;
                break;
            }
        }
        mpv_terminate_destroy(h);
        QFile audio(bare);
        if (!encoded || !audio.open(QIODevice::ReadOnly))
            return false;
        QImage cover(16, 16, QImage::Format_RGB32);
        cover.fill(Qt::darkCyan);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!cover.save(&buffer, "PNG"))
            return false;
        QByteArray frame = QByteArray(1, '\0') + "image/png" + QByteArray(1, '\0') + '\x03' + QByteArray(1, '\0') + png;
        const auto bigEndian = [](quint32 v, int bitsPerByte) {
            QByteArray bytes(4, '\0');
            for (int i = 3; i >= 0; --i, v >>= bitsPerByte)
                bytes[i] = char(v & ((1u << bitsPerByte) - 1));
            return bytes;
        };
        frame = "APIC" + bigEndian(quint32(frame.size()), 8) + QByteArray(2, '\0') + frame;
        const QByteArray tag = "ID3" + QByteArray("\x03\x00\x00", 3) + bigEndian(quint32(frame.size()), 7) + frame;
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(tag + audio.readAll()) > 0;
    }

    // A libmpv function the program itself never calls, from the library it has loaded.
    template <typename Fn> static Fn mpvFunction(const char* name)
    {
        void* library = dlopen("libmpv.so.2", RTLD_NOW | RTLD_NOLOAD);
        return library ? reinterpret_cast<Fn>(dlsym(library, name)) : nullptr;
    }

    // The audio position the output has played so far, read from mpv itself.
    static double heardPosition(MpvMediaPlayer& player)
    {
        double value = std::nan("");
        mpv_get_property(player.handle(), "audio-pts", MPV_FORMAT_DOUBLE, &value);
        return value;
    }

    static double lastValue(const QSignalSpy& spy) { return spy.isEmpty() ? -1 : spy.last().at(0).toDouble(); }

    // A 1 kHz tone, loud for its first 100 ms and half as loud after (48 kHz mono 16-bit WAV).
    static bool writeLevelCodedWav(const QString& path, double seconds)
    {
        const QFileInfo file(path);
        return !test::writeWav(file.path(), file.fileName(), seconds, [](double t) {
            return (t < 0.1 ? 0.8 : 0.4) * std::sin(2 * M_PI * 1000.0 * t);
        }).isEmpty();
    }

    // The lengths in ms of the loud stretches (the tone's first 100 ms) in raw 48 kHz mono s16.
    static QList<int> loudStretchesMs(const QByteArray& raw)
    {
        const auto* samples = reinterpret_cast<const qint16*>(raw.constData());
        const qsizetype count = raw.size() / 2;
        QList<int> stretches;
        bool loud = false;
        for (qsizetype at = 0; at + 48 <= count; at += 48) {
            double sum = 0;
            for (int i = 0; i < 48; ++i)
                sum += double(samples[at + i]) * samples[at + i];
            // RMS of the loud level 0.57, of the rest 0.28 (of full scale).
            const bool nowLoud = std::sqrt(sum / 48) / 32767 > 0.4;
            if (nowLoud && !loud)
                stretches.append(0);
            if (nowLoud)
                ++stretches.last();
            loud = nowLoud;
        }
        return stretches;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_wav = test::writeToneWav(m_dir.path(), QStringLiteral("tone.wav"), 3.0);
        QVERIFY(!m_wav.isEmpty());
    }

    void loadsAndReportsDuration()
    {
        MpvMediaPlayer player(nullOutputs());
        QVERIFY(player.isValid());
        QSignalSpy durations(&player, &MediaPlayer::durationChanged);
        player.load(m_wav);
        QCOMPARE(player.filePath(), m_wav);
        QTRY_VERIFY(player.isLoaded());
        QTRY_VERIFY(std::abs(player.duration() - 3.0) < 0.01);
        QVERIFY(!durations.isEmpty());
        QVERIFY(!player.isPlaying());
    }

    void requestsBeforeLoadingWaitForTheFile()
    {
        MpvMediaPlayer player(nullOutputs());
        QSignalSpy times(&player, &MediaPlayer::timeReported);
        player.load(m_wav);
        // Both arrive before the file has loaded: the seek must still come first.
        player.seek(1.5);
        player.play(1.0);
        QVERIFY(player.isPlaying());
        QTRY_VERIFY(times.size() >= 3);
        for (const auto& report : times)
            QVERIFY2(report.at(0).toDouble() >= 1.5 - 1e-6, qPrintable(QString::number(report.at(0).toDouble())));
    }

    // mpv is asked where it is a few times a second; the reports in between are clocked on at the
    // rate from its last answer. Playing on, they move with the sound, never go back and never
    // reach the end. How close they stay to mpv's own figure depends on how busy the machine is:
    // bench/bench_positionReports.cpp measures it.
    void reportsMoveOnWithinTheClip_data()
    {
        QTest::addColumn<double>("rate");
        QTest::newRow("slow") << 0.5;
        QTest::newRow("normal") << 1.0;
        QTest::newRow("fast") << 1.5;
    }

    void reportsMoveOnWithinTheClip()
    {
        QFETCH(double, rate);
        MpvMediaPlayer player(nullOutputs());
        QSignalSpy ends(&player, &MediaPlayer::endReached);
        player.load(m_wav);
        player.setEndBoundary(2.6);
        player.seek(0.2);
        player.play(rate);
        QList<double> reports;
        connect(&player, &MediaPlayer::timeReported, this, [&](double seconds) { reports << seconds; });
        QTRY_COMPARE(ends.size(), 1);
        // A few a second, over at least 1.6 s.
        QVERIFY2(reports.size() >= 3, qPrintable(QString::number(reports.size())));
        for (qsizetype i = 1; i < reports.size(); ++i)
            QVERIFY2(reports[i] >= reports[i - 1], qPrintable(QStringLiteral("%1 after %2").arg(reports[i]).arg(reports[i - 1])));
        QVERIFY2(reports.first() >= 0.2 - 1e-6, qPrintable(QString::number(reports.first())));
        QVERIFY2(reports.last() < 2.6, qPrintable(QString::number(reports.last())));
    }

    // A change of speed while playing moves the position on at the new rate, never back: mpv's
    // own figure right after a change lies behind where playing was (up to 0.4 s).
    void speedChangesWhilePlayingNeverMoveReportsBack()
    {
        const QString wav = test::writeToneWav(m_dir.path(), QStringLiteral("long.wav"), 30.0);
        QVERIFY(!wav.isEmpty());
        MpvMediaPlayer player(nullOutputs());
        player.load(wav);
        player.seek(0.5);
        player.play(1.0);
        QList<double> reports;
        connect(&player, &MediaPlayer::timeReported, this, [&](double seconds) { reports << seconds; });
        QTRY_VERIFY(reports.size() >= 3);
        const double rates[] = { 1.5, 0.5, 1.0, 1.5, 1.0, 0.5 };
        for (int change = 0; change < 24; ++change) {
            // Each rate held long enough for a report or two at it, whatever the machine's load.
            const qsizetype before = reports.size();
            player.play(rates[change % std::size(rates)]);
            QTRY_VERIFY(reports.size() >= before + 2);
        }
        player.pause();
        for (qsizetype i = 1; i < reports.size(); ++i)
            QVERIFY2(reports[i] >= reports[i - 1],
                qPrintable(QStringLiteral("report %1: %2 after %3").arg(i).arg(reports[i]).arg(reports[i - 1])));
    }

    void stopsExactlyAtTheEndBoundary()
    {
        MpvMediaPlayer player(nullOutputs());
        QSignalSpy ends(&player, &MediaPlayer::endReached);
        player.load(m_wav);
        player.setEndBoundary(0.6);
        player.seek(0.3);
        player.play(1.0);
        QTRY_COMPARE(ends.size(), 1);
        QCOMPARE(ends.first().at(0).toDouble(), 0.6);
        QVERIFY(!player.isPlaying());
        QVERIFY(std::abs(player.position() - 0.6) < 0.005);

        // Stopped means stopped: no further reports move on.
        QSignalSpy times(&player, &MediaPlayer::timeReported);
        QTest::qWait(300); // generous: time for reports, which must not come
        QVERIFY(times.isEmpty());
        QVERIFY(std::abs(player.position() - 0.6) < 0.005);

        // And it plays again from an earlier point, up to a boundary moved while paused.
        player.setEndBoundary(0.9);
        player.seek(0.5);
        player.play(1.5);
        QTRY_COMPARE(ends.size(), 2);
        QCOMPARE(ends.last().at(0).toDouble(), 0.9);
    }

    // After a pass the player goes back to the end it rests on. On a busy machine mpv carries that
    // seek out, on the old end, before the player hears of it: an end moved later meanwhile still
    // plays on to the new end instead of showing "playing" with nothing heard.
    void anEndMovedBeforeTheRestIsReportedPlaysOnToIt()
    {
        MpvMediaPlayer player(nullOutputs());
        QSignalSpy ends(&player, &MediaPlayer::endReached);
        player.load(m_wav);
        player.setEndBoundary(1.0);
        player.seek(0.5);
        player.play(1.0);
        QTRY_COMPARE(ends.size(), 1);
        // A second client of the same mpv sees its events without this thread's event loop.
        const auto createClient = mpvFunction<decltype(&mpv_create_client)>("mpv_create_client");
        const auto destroy = mpvFunction<decltype(&mpv_destroy)>("mpv_destroy");
        QVERIFY(createClient && destroy);
        mpv_handle* watch = createClient(player.handle(), "watch");
        QVERIFY(watch);
        const auto closeWatch = qScopeGuard([watch, destroy] { destroy(watch); });
        player.pause();
        player.seek(1.0);
        bool carriedOut = false;
        for (QDeadlineTimer deadline(test::mustHappenWithin()); !carriedOut && !deadline.hasExpired();)
            carriedOut = mpv_wait_event(watch, 0.1)->event_id == MPV_EVENT_PLAYBACK_RESTART;
        QVERIFY(carriedOut);
        player.setEndBoundary(1.6);
        player.play(1.0);
        QTRY_COMPARE(ends.size(), 2);
        QCOMPARE(ends.last().at(0).toDouble(), 1.6);
    }

    void boundaryChangedWhilePlayingTakesEffect()
    {
        MpvMediaPlayer player(nullOutputs());
        QSignalSpy ends(&player, &MediaPlayer::endReached);
        QSignalSpy times(&player, &MediaPlayer::timeReported);
        player.load(m_wav);
        player.seek(0.2);
        player.play(1.0);
        QTRY_VERIFY(!times.isEmpty());
        player.setEndBoundary(lastValue(times) + 0.3);
        QTRY_COMPARE(ends.size(), 1);
        QVERIFY(ends.first().at(0).toDouble() < 2.0);
    }

    void aBoundaryBehindThePositionWithASeekKeepsPlaying()
    {
        // What selecting an earlier clip while playing does: the new end lies behind the
        // current position, the seek goes before it.
        MpvMediaPlayer player(nullOutputs());
        QSignalSpy ends(&player, &MediaPlayer::endReached);
        QSignalSpy times(&player, &MediaPlayer::timeReported);
        player.load(m_wav);
        player.seek(2.0);
        player.play(1.0);
        QTRY_VERIFY(times.size() >= 2);
        player.setEndBoundary(0.8);
        player.seek(0.3);
        QTRY_COMPARE(ends.size(), 1);
        QCOMPARE(ends.first().at(0).toDouble(), 0.8);
        QVERIFY(lastValue(times) < 0.8);
        QVERIFY(lastValue(times) >= 0.3);
    }

    void theEndOfTheMediaIsReportedAtTheDuration()
    {
        MpvMediaPlayer player(nullOutputs());
        QSignalSpy ends(&player, &MediaPlayer::endReached);
        player.load(m_wav);
        player.setEndBoundary(std::nullopt);
        player.seek(2.6);
        player.play(1.5);
        QTRY_COMPARE(ends.size(), 1);
        QVERIFY(std::abs(ends.first().at(0).toDouble() - 3.0) < 0.01);
        QVERIFY(!player.isPlaying());

        // A boundary past the end of the media stops at the media's end as well.
        player.setEndBoundary(5.0);
        player.seek(2.7);
        player.play(1.0);
        QTRY_COMPARE(ends.size(), 2);
        QVERIFY(std::abs(ends.last().at(0).toDouble() - 3.0) < 0.01);
    }

    void noStaleReportAfterASeek()
    {
        MpvMediaPlayer player(nullOutputs());
        QSignalSpy times(&player, &MediaPlayer::timeReported);
        player.load(m_wav);
        player.seek(2.0);
        player.play(1.0);
        QTRY_VERIFY(times.size() >= 2);
        times.clear();
        player.seek(0.1);
        QTRY_VERIFY(times.size() >= 3);
        // Every report after the seek comes from the new place, none from before it.
        QVERIFY2(times.first().at(0).toDouble() < 1.0, qPrintable(QString::number(times.first().at(0).toDouble())));
        player.pause();
        QVERIFY(!player.isPlaying());
    }

    // A clip in a video shows the frame nearest its start (25 frames per second: 0.48 for 0.5,
    // the covering one on a tie) and sounds from its start itself, not from that frame's time.
    void aVideoClipShowsTheNearestFrameAndSoundsFromItsStart_data()
    {
        QTest::addColumn<double>("target");
        QTest::addColumn<double>("frame");
        QTest::newRow("between frames") << 0.5 << 0.48;
        QTest::newRow("nearer the next frame") << 0.55 << 0.56;
        QTest::newRow("just after a frame") << 0.61 << 0.6;
        QTest::newRow("on a frame") << 0.8 << 0.8;
        QTest::newRow("the start") << 0.0 << 0.0;
    }
    void aVideoClipShowsTheNearestFrameAndSoundsFromItsStart()
    {
        QFETCH(double, target);
        QFETCH(double, frame);
        if (m_video.isEmpty()) {
            const QString path = m_dir.filePath(QStringLiteral("picture.mp4"));
            QVERIFY(test::writeTestVideo(path, 10.0, 250, m_wav));
            m_video = path;
        }
        MpvMediaPlayer player(nullOutputs());
        QSignalSpy times(&player, &MediaPlayer::timeReported);
        player.load(m_video);
        QTRY_VERIFY(player.isLoaded());
        player.seek(target);
        QTRY_COMPARE(times.size(), 1);
        QVERIFY2(std::abs(times.first().at(0).toDouble() - frame) < 0.002,
            qPrintable(QString::number(times.first().at(0).toDouble())));
        // The audio position only grows from where the sound starts, no faster than the time
        // since play (usually it is there at once, waiting at the landing).
        QElapsedTimer sincePlay;
        sincePlay.start();
        player.play(1.0);
        double sound = std::nan("");
        QTRY_VERIFY(std::isfinite(sound = player.audioPosition()));
        const double played = double(sincePlay.elapsed()) / 1000.0;
        QVERIFY2(sound > target - 0.002 && sound < target + 0.005 + played,
            qPrintable(QStringLiteral("%1 after %2 s").arg(sound).arg(played)));
    }

    // A pause (which drops what the output still holds) leaves the position where playing was,
    // and playing on goes on from there, with or without sound.
    void aPauseStaysWherePlayingWas_data()
    {
        QTest::addColumn<bool>("sound");
        QTest::newRow("sound") << true;
        QTest::newRow("a picture without sound") << false;
    }
    void aPauseStaysWherePlayingWas()
    {
        QFETCH(bool, sound);
        const QString path
            = sound ? m_wav : test::writeToneAvi(m_dir.path(), QStringLiteral("silent.avi"), 3.0, 25, 0.0);
        QVERIFY(!path.isEmpty());
        MpvMediaPlayer player(nullOutputs());
        QSignalSpy times(&player, &MediaPlayer::timeReported);
        player.load(path);
        player.seek(0.3);
        QTRY_VERIFY(!times.isEmpty());
        player.play(1.0);
        QTRY_VERIFY(lastValue(times) > 1.1);
        // Where playing was: with sound, what has been heard (mpv's position moves only when its
        // core wakes, and on a busy machine that can be a while ago); the pause comes a moment
        // later, and the sound goes on until then.
        QElapsedTimer sincePlaying;
        sincePlaying.start();
        const double playing = sound ? heardPosition(player) : player.position();
        times.clear();
        player.pause();
        const double late = double(sincePlaying.elapsed()) / 1000.0;
        if (sound) // the pause goes back to what was heard, and reports the landing there
            QTRY_VERIFY(!times.isEmpty());
        QTest::qWait(300); // generous: time for the position to move on, which it must not
        const double paused = player.position();
        if (sound) {
            QVERIFY2(paused >= playing - 0.005 && paused <= playing + late + 0.005,
                qPrintable(QStringLiteral("%1 after %2 heard, paused %3 s later").arg(paused).arg(playing).arg(late)));
        } else {
            // A picture rests on a frame: up to one before the position, or one shown before the pause.
            QVERIFY2(paused > playing - 0.25 && paused < playing + late + 0.05,
                qPrintable(QStringLiteral("%1 after %2, paused %3 s later").arg(paused).arg(playing).arg(late)));
        }
        times.clear();
        QElapsedTimer sincePlay;
        sincePlay.start();
        player.play(1.0);
        QTRY_VERIFY(!times.isEmpty());
        const double first = times.first().at(0).toDouble();
        const double played = double(sincePlay.elapsed()) / 1000.0;
        QVERIFY2(first > paused - 0.01 && first < paused + played + 0.05,
            qPrintable(QStringLiteral("%1 after %2, %3 s after play").arg(first).arg(paused).arg(played)));
    }

    // Stopped a while, the player closes its audio output and reopens it to play on. A video
    // without sound has none: nothing is closed, and playing on does not wait for a reopening.
    void aPictureWithoutSoundPlaysAtOnceAfterALongStop()
    {
        const QString path = test::writeToneAvi(m_dir.path(), QStringLiteral("mute.avi"), 3.0, 25, 0.0);
        QVERIFY(!path.isEmpty());
        MpvMediaPlayer player(nullOutputs());
        QSignalSpy times(&player, &MediaPlayer::timeReported);
        player.load(path);
        player.seek(0.5);
        QTRY_VERIFY(!times.isEmpty());
        QTest::qWait(3000); // stopped past the 2 s after which an output is closed
        const double rested = player.position();
        QElapsedTimer sincePlay;
        sincePlay.start();
        player.play(1.0);
        QTRY_VERIFY(player.position() > rested + 0.01);
        // Waiting for an output that never comes took the whole 2 s limit of a reopening; moving on
        // at once, it takes a few reports even on a busy machine.
        QVERIFY2(
            sincePlay.elapsed() < 1000, qPrintable(QStringLiteral("moved %1 ms after play").arg(sincePlay.elapsed())));
    }

    void aWebMClipFromTheStartSoundsFromItsFirstSampleOnEveryPass()
    {
        // mpv's Matroska demuxer, seeking to the start, dropped the Opus packet stamped before the
        // first frame: every pass sounded from 20 ms into the clip. What mpv puts out is written to
        // a file here (an unpaced output, so without the silence it would stream while paused).
        const QString wav = m_dir.filePath(QStringLiteral("levels.wav"));
        const QString webm = m_dir.filePath(QStringLiteral("levels.webm"));
        QVERIFY(writeLevelCodedWav(wav, 1.5));
        QVERIFY(test::writeTestWebm(webm, 1.5, wav));
        const QString heard = m_dir.filePath(QStringLiteral("heard.raw"));
        {
            MpvMediaPlayer player({ QStringLiteral("pcm"), QStringLiteral("null") });
            mpv_handle* h = player.handle();
            const QByteArray file = QFile::encodeName(heard);
            mpv_set_property_string(h, "audio-stream-silence", "no");
            mpv_set_property_string(h, "ao-pcm-file", file.constData());
            mpv_set_property_string(h, "ao-pcm-waveheader", "no");
            mpv_set_property_string(h, "audio-format", "s16");
            mpv_set_property_string(h, "audio-channels", "mono");
            mpv_set_property_string(h, "audio-samplerate", "48000");
            QSignalSpy ends(&player, &MediaPlayer::endReached);
            player.load(webm);
            player.setEndBoundary(0.3);
            for (int pass = 1; pass <= 3; ++pass) {
                if (pass > 1) {
                    player.prepareStart(0.0); // as in the pause between passes
                    QTest::qWait(100); // its length only: what is heard must not depend on it
                }
                player.seek(0.0);
                player.play(1.0);
                QTRY_COMPARE(ends.size(), pass);
                QCOMPARE(lastValue(ends), 0.3);
            }
        }
        QFile file(heard);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QList<int> stretches = loudStretchesMs(file.readAll());
        QCOMPARE(stretches.size(), 3); // the output stayed open: every pass is in the file
        for (int ms : stretches)
            QVERIFY2(ms >= 98 && ms <= 101, qPrintable(QStringLiteral("%1 ms of the first 100 heard").arg(ms)));
    }

    void aSeekAskedWhileTheFileReopensLandsWhereAsked()
    {
        // The start of the WebM reopens the file (see above); a seek meanwhile follows it, and the
        // duration stays as it was.
        const QString wav = m_dir.filePath(QStringLiteral("levels.wav"));
        const QString webm = m_dir.filePath(QStringLiteral("reopened.webm"));
        QVERIFY(writeLevelCodedWav(wav, 1.5));
        QVERIFY(test::writeTestWebm(webm, 1.5, wav));
        MpvMediaPlayer player(nullOutputs());
        QSignalSpy times(&player, &MediaPlayer::timeReported);
        QSignalSpy durations(&player, &MediaPlayer::durationChanged);
        player.load(webm);
        player.seek(0.5);
        QTRY_COMPARE(times.size(), 1);
        const int durationChanges = durations.size();
        times.clear();
        player.seek(0.0);
        player.seek(1.0);
        QTRY_COMPARE(times.size(), 1);
        QVERIFY2(std::abs(lastValue(times) - 1.0) < 0.03, qPrintable(QString::number(lastValue(times))));
        QTest::qWait(300); // generous: time for another landing or a new duration, which must not come
        QCOMPARE(times.size(), 1);
        QCOMPARE(durations.size(), durationChanges);
    }

    void aCoverPictureIsNoVideo()
    {
        // Shown, an MP3's cover would be a video track of one frame "per second": seeks would be
        // aimed half a second early, and the MP3 would lose its seek offset.
        const QString path = m_dir.filePath(QStringLiteral("covered.mp3"));
        QVERIFY(writeMp3WithCover(m_wav, path));
        MpvMediaPlayer player(nullOutputs());
        QSignalSpy times(&player, &MediaPlayer::timeReported);
        player.load(path);
        player.seek(1.5);
        QTRY_COMPARE(times.size(), 1);
        QVERIFY2(std::abs(times.first().at(0).toDouble() - 1.5) < 0.002,
            qPrintable(QString::number(times.first().at(0).toDouble())));
        int64_t tracks = 0;
        QVERIFY(mpv_get_property(player.handle(), "track-list/count", MPV_FORMAT_INT64, &tracks) >= 0);
        QCOMPARE(tracks, int64_t(2)); // the sound and the picture
        double fps = 0;
        QVERIFY(mpv_get_property(player.handle(), "container-fps", MPV_FORMAT_DOUBLE, &fps) < 0);
        double offset = 0;
        QVERIFY(mpv_get_property(player.handle(), "hr-seek-demuxer-offset", MPV_FORMAT_DOUBLE, &offset) >= 0);
        QVERIFY(offset > 0);
    }

    void aPlayerThatShowsNoPictureDecodesNone_data()
    {
        QTest::addColumn<bool>("decodesVideo");
        QTest::newRow("picture decoded") << true;
        QTest::newRow("sound only") << false;
    }
    void aPlayerThatShowsNoPictureDecodesNone()
    {
        QFETCH(bool, decodesVideo);
        const QString path = test::writeToneAvi(m_dir.path(), QStringLiteral("sound.avi"), 1.0);
        QVERIFY(!path.isEmpty());
        auto options = nullOutputs();
        options.decodesVideo = decodesVideo;
        MpvMediaPlayer player(options);
        QSignalSpy times(&player, &MediaPlayer::timeReported);
        QSignalSpy ends(&player, &MediaPlayer::endReached);
        player.load(path);
        player.seek(0.5);
        QTRY_COMPARE(times.size(), 1);
        // Without the picture, no frame is aimed at: the seek lands on its target.
        if (!decodesVideo)
            QVERIFY2(std::abs(times.first().at(0).toDouble() - 0.5) < 0.002,
                qPrintable(QString::number(times.first().at(0).toDouble())));
        char* format = mpv_get_property_string(player.handle(), "video-params/pixelformat");
        QCOMPARE(format != nullptr, decodesVideo);
        mpv_free(format);
        // The sound plays either way.
        player.setEndBoundary(0.95);
        player.play(1.0);
        QTRY_VERIFY(player.audioPosition() > 0.6 || !ends.isEmpty());
        QVERIFY(ends.isEmpty());
    }

    void unplayableFilesLeaveAQuietPlayer_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content"); // empty: no file at all
        QTest::newRow("missing") << QStringLiteral("missing.wav") << QByteArray();
        QTest::newRow("not media") << QStringLiteral("notes.mp3") << QByteArray("just some text, no audio\n");
        QTest::newRow("text named as a video")
            << QStringLiteral("x.mp4") << QByteArray("1\n00:00:01,000 --> 00:00:02,000\nHi\n");
    }
    void unplayableFilesLeaveAQuietPlayer()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        const QString path = m_dir.filePath(name);
        if (!content.isEmpty()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        MpvMediaPlayer player(nullOutputs());
        QSignalSpy failed(&player, &MediaPlayer::loadFailed);
        QSignalSpy ends(&player, &MediaPlayer::endReached);
        QSignalSpy times(&player, &MediaPlayer::timeReported);
        player.load(path);
        player.seek(1.0);
        player.play(1.0);
        QTRY_COMPARE(failed.size(), 1);
        QVERIFY(!player.isLoaded());
        QVERIFY(!player.isPlaying());
        QVERIFY(ends.isEmpty());
        QVERIFY(times.isEmpty());
        // Loading it again (play after a failure does) fails again, and nothing waits on.
        player.load(path);
        player.play(1.0);
        QTRY_COMPARE(failed.size(), 2);
        QVERIFY(!player.isPlaying());
        QTest::qWait(300); // generous: time for more failures or reports, which must not come
        QCOMPARE(failed.size(), 2);
        QVERIFY(ends.isEmpty());
        QVERIFY(times.isEmpty());
    }

    void playersComeAndGoWhileBusy()
    {
        // Destroyed with events and wakeups in flight: each player ends whole, leaves none of its
        // threads running, and nothing reaches a gone player (no crash, no warning).
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
        const auto threads = [] {
            return QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
        };
        const qsizetype threadsBefore = threads();
        int ended = 0;
        for (int i = 0; i < 8; ++i) {
            auto player = std::make_unique<MpvMediaPlayer>(nullOutputs());
            QVERIFY(player->isValid());
            connect(player.get(), &QObject::destroyed, this, [&] { ++ended; });
            player->load(m_wav);
            player->seek(0.1 * i);
            player->play(1.5);
            QTest::qWait(i * 7); // gone at a different moment each time; no check depends on it
        }
        QCOMPARE(ended, 8);
        // The player's end joins mpv's threads: none is left once the last one is gone.
        QCOMPARE(threads(), threadsBefore);
        QTest::qWait(50); // the last wakeups arrive for players that are gone: nothing may crash or warn
    }

    void volumeAndPathsWithUnusualCharacters()
    {
        const QString odd = test::writeToneWav(m_dir.path(), QStringLiteral("a b;c'd\"e,f 语.wav"), 1.0);
        QVERIFY(!odd.isEmpty());
        MpvMediaPlayer player(nullOutputs());
        QSignalSpy ends(&player, &MediaPlayer::endReached);
        player.load(odd);
        player.setVolume(0.25f);
        player.setVolume(std::numeric_limits<float>::quiet_NaN());
        player.seek(0.8);
        player.play(1.0);
        QTRY_COMPARE(ends.size(), 1);
        QVERIFY(std::abs(ends.first().at(0).toDouble() - 1.0) < 0.01);
    }
};

QTEST_GUILESS_MAIN(TestMpvMediaPlayer)
#include "tst_mpv_media_player.moc"
